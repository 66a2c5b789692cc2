#pragma once
// The rich-text model shared by the editor, the reports, the assembly and the tools:
// paragraphs with an alignment, each holding runs of text with one character record.
#include <cstdint>
#include <string>
#include <vector>

namespace pattario {

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsStrikeOut = 4, fsUnderline = 8 };
using TFontStyles = std::uint8_t;  // set of TFontStyle bits

enum class TVScriptPos : std::uint8_t { vpNormal, vpSubScript, vpSuperScript };

// Colours hold red in the lowest byte, then green, then blue.
using TColor = std::uint32_t;

struct TFontParams {
  std::string Name;
  std::int32_t Size = 0;  // points
  TColor Color = 0;
  TFontStyles Style = 0;
  bool HasBkClr = false;
  TColor BkColor = 0;
  TVScriptPos VScriptPos = TVScriptPos::vpNormal;
  bool operator==(const TFontParams&) const = default;
};

enum TParaAlignment : std::uint8_t { paLeft, paRight, paCenter, paJustify };

struct TextRun {
  std::string Text;  // UTF-8; never holds a paragraph break
  TFontParams Font;
  bool operator==(const TextRun&) const = default;
};

struct Paragraph {
  TParaAlignment Alignment = paLeft;
  std::vector<TextRun> Runs;
  bool operator==(const Paragraph&) const = default;
};

// A document: at least one paragraph once read; paragraphs are separated by breaks,
// the last paragraph has none.
struct RichText {
  std::vector<Paragraph> Paragraphs;
  bool operator==(const RichText&) const = default;
};

}  // namespace pattario
