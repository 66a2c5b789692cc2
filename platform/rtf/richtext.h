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
  std::string Text;  // UTF-8; never holds a paragraph break ("\n", "\r") nor a NUL
  TFontParams Font;
  bool operator==(const TextRun&) const = default;
};

struct Paragraph {
  TParaAlignment Alignment = paLeft;
  std::vector<TextRun> Runs;
  // The character record of the paragraph's closing break. In the editor the break is a
  // character of its own and has attributes like any other: the export writes them before
  // "\par" when they differ from the last run's ("\f1\fs20  \f0\fs22 \par " is a line holding
  // a blank in font 1 at 10 points whose break is in font 0 at 11 points), and an empty line
  // gets its height from them. The last paragraph has no break: its BreakFont is not written,
  // and the reader sets it to the default font (what the editor shows at the end of the text).
  TFontParams BreakFont;
  // A page break starts the paragraph (the pages of a report saved as RTF): the writer puts
  // "\page" before its text, with the record of its first run (the default record when it
  // has none). The reader never sets it: it reads "\page" as a paragraph break.
  bool PageBreakBefore = false;
  bool operator==(const Paragraph&) const = default;
};

// The character record of a paragraph's page break: its first run's.
inline TFontParams PageBreakFont(const Paragraph& paragraph) {
  return paragraph.Runs.empty() ? TFontParams{} : paragraph.Runs.front().Font;
}

// A document: at least one paragraph once read; paragraphs are separated by breaks,
// the last paragraph has none.
//
// The reader yields documents in a normal form, which Normalize (rtf.h) also produces:
// at least one paragraph; no empty run; no two neighbouring runs of one paragraph with equal
// records; BkColor 0 where HasBkClr is false; the last paragraph's BreakFont the default font.
// For such documents ReadRtf(WriteRtf(doc)) == doc.
struct RichText {
  std::vector<Paragraph> Paragraphs;
  bool operator==(const RichText&) const = default;
};

}  // namespace pattario
