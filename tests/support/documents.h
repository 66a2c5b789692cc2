#pragma once
// Small builders of RichText documents for the tests of the model, the RTF reader and writer
// and the editors: fonts, paragraphs, documents in the normal form, readable failures.
#include <ostream>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"

namespace pattario {

// Readable failures: each paragraph on a line, runs with their records.
inline void PrintTo(const TFontParams& font, std::ostream* out) {
  *out << font.Name << ' ' << font.Size << "pt style " << int(font.Style) << " colour " << std::hex
       << font.Color << std::dec;
  if (font.HasBkClr) *out << " on " << std::hex << font.BkColor << std::dec;
  if (font.VScriptPos != TVScriptPos::vpNormal) *out << " script " << int(font.VScriptPos);
}

inline void PrintTo(const RichText& document, std::ostream* out) {
  for (const Paragraph& paragraph : document.Paragraphs) {
    *out << "\n  [align " << int(paragraph.Alignment) << "]";
    for (const TextRun& run : paragraph.Runs) {
      *out << " \"" << run.Text << "\" (";
      PrintTo(run.Font, out);
      *out << ")";
    }
    *out << " break (";
    PrintTo(paragraph.BreakFont, out);
    *out << ")";
  }
}

}  // namespace pattario

namespace pattario::testing {

inline TFontParams Font(std::string name, int size, TFontStyles style = 0, TColor color = 0) {
  TFontParams font;
  font.Name = std::move(name);
  font.Size = size;
  font.Style = style;
  font.Color = color;
  return font;
}

inline TFontParams WithBackground(TFontParams font, TColor background) {
  font.HasBkClr = true;
  font.BkColor = background;
  return font;
}

inline TFontParams WithScript(TFontParams font, TVScriptPos position) {
  font.VScriptPos = position;
  return font;
}

inline const TFontParams kFreeSans10 = Font("FreeSans", 10);
inline const TFontParams kFreeSans11 = Font("FreeSans", 11);
inline const TFontParams kArial10 = Font("Arial", 10);

inline Paragraph Para(std::vector<TextRun> runs, TFontParams breakFont = kFreeSans10,
                      TParaAlignment alignment = paLeft) {
  Paragraph paragraph;
  paragraph.Alignment = alignment;
  paragraph.Runs = std::move(runs);
  paragraph.BreakFont = std::move(breakFont);
  return paragraph;
}

// A document of the given paragraphs in the normal form: the last break is the default font.
inline RichText Doc(std::vector<Paragraph> paragraphs) {
  RichText document;
  document.Paragraphs = std::move(paragraphs);
  if (document.Paragraphs.empty()) document.Paragraphs.emplace_back();
  document.Paragraphs.back().BreakFont = RtfDefaultFont();
  return document;
}

// Paragraph texts, and the text with "|" between paragraphs, for short expectations.
inline std::string JoinedText(const RichText& document) {
  std::string text;
  for (std::size_t i = 0; i < document.Paragraphs.size(); ++i) {
    if (i > 0) text += '|';
    for (const TextRun& run : document.Paragraphs[i].Runs) text += run.Text;
  }
  return text;
}

}  // namespace pattario::testing
