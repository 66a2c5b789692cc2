#pragma once
// Documents for the RichMemo tests: the editor's fonts, an Italian article, and readable
// descriptions for failures (paragraphs and documents: documents.h).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/rtf/richtext.h"
#include "tests/support/documents.h"

namespace pattario::testing {

inline const TFontParams kDefault = Font("FreeSans", 10);  // FreeSans at 13 pixels
inline const TFontParams kPlain = Font("FreeSans", 11);
inline const TFontParams kBold = Font("FreeSans", 11, fsBold);
inline const TFontParams kTitle = Font("Liberation Serif", 14, fsBold | fsUnderline, 0x0000C0);

inline std::string Describe(const TFontParams& f) {
  char text[160];
  std::snprintf(text, sizeof text, "{%s %d style=%d color=%06x bk=%d/%06x v=%d}", f.Name.c_str(),
                f.Size, f.Style, f.Color, f.HasBkClr, f.BkColor, static_cast<int>(f.VScriptPos));
  return text;
}

inline std::string Describe(const RichText& document) {
  std::string out;
  for (const Paragraph& p : document.Paragraphs) {
    out += "[align " + std::to_string(p.Alignment) + "] ";
    for (const TextRun& run : p.Runs) out += "\"" + run.Text + "\"" + Describe(run.Font) + " ";
    out += "break" + Describe(p.BreakFont) + "\n";
  }
  return out;
}

// Paragraphs of an Italian tender article, with accents and the euro sign.
inline const std::string kArticle1 =
    "L'appaltatore \u00e8 tenuto a eseguire i lavori a perfetta regola d'arte.";
inline const std::string kArticle2 =
    "L'importo complessivo \u00e8 di \u20ac 1.250.000,00 (pi\u00f9 IVA), citt\u00e0 di Modena.";

}  // namespace pattario::testing
