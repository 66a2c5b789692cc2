#pragma once
// The generated articles of the benchmarks: texts in the editor's export form (benchdb.h makes
// tender files of them).
#include <string>

#include "platform/rtf/rtf.h"

namespace pattario::testing {

// About targetBytes of RTF: numbered paragraphs ("Art. N.i"), alternately left-aligned and
// justified, a bold run, accented letters and a euro sign.
inline std::string BenchArticleRtf(int number, std::size_t targetBytes) {
  TFontParams plain{"FreeSans", 11};
  TFontParams bold = plain;
  bold.Style = fsBold;
  RichText text;
  std::string rtf;
  auto addParagraph = [&](int i) {
    Paragraph paragraph;
    paragraph.Alignment = i % 2 ? paJustify : paLeft;
    paragraph.Runs = {{"Art. " + std::to_string(number) + "." + std::to_string(i) + " ", bold},
                      {"L'appaltatore \xC3\xA8 tenuto a eseguire le opere a regola d'arte; "
                       "l'importo \xC3\xA8 di \xE2\x82\xAC 12.500,00 pi\xC3\xB9 IVA, perch\xC3\xA9 "
                       "la citt\xC3\xA0 lo richiede. ",
                       plain}};
    text.Paragraphs.push_back(std::move(paragraph));
  };
  int i = 0;
  for (; rtf.size() < targetBytes && i < 1024; ++i) {
    addParagraph(i);
    if (i < 16 || i % 16 == 15) rtf = WriteRtf(text);
  }
  // Beyond that the size grows by the paragraph's size: writing again every few paragraphs
  // would cost the square of the size.
  if (rtf.size() < targetBytes) {
    const std::size_t perParagraph = rtf.size() / text.Paragraphs.size();
    for (const int last = i + static_cast<int>((targetBytes - rtf.size()) / perParagraph); i <= last; ++i)
      addParagraph(i);
  }
  return WriteRtf(text);
}

inline TFontParams BenchFont(TFontStyles style = 0, TColor color = 0, int size = 11) {
  TFontParams font;
  font.Name = "FreeSans";
  font.Size = size;
  font.Style = style;
  font.Color = color;
  return font;
}

// An article of about 200 KB for the editor: 700 paragraphs of tender text with accents and
// the euro sign, a bold number, an italic reference, a coloured amount, every alignment, and an
// empty line at 10 points after every tenth paragraph.
inline RichText BenchLargeArticle() {
  const std::string sentences[] = {
      "L'appaltatore Ã¨ tenuto a eseguire i lavori a perfetta regola d'arte.",
      "L'importo complessivo Ã¨ di â¬ 1.250.000,00 (piÃ¹ IVA), cittÃ  di Modena.",
      "PerchÃ© le opere siano collaudate, la Direzione dei Lavori verificherÃ .",
  };
  RichText article;
  for (int i = 0; i < 700; ++i) {
    Paragraph p;
    p.Alignment = static_cast<TParaAlignment>(i % 4);
    p.Runs = {{"Art. " + std::to_string(i + 1) + " ", BenchFont(fsBold)},
              {sentences[i % 3] + " ", BenchFont()},
              {"(vedi capitolato)", BenchFont(fsItalic)},
              {" " + sentences[(i + 1) % 3] + " Importo â¬ " + std::to_string(1000 + i) + ",00.",
               BenchFont(0, 0x0000C0)}};
    p.BreakFont = BenchFont();
    article.Paragraphs.push_back(p);
    if (i % 10 == 9) {
      Paragraph empty;
      empty.BreakFont = BenchFont(0, 0, 10);
      article.Paragraphs.push_back(empty);
    }
  }
  article.Paragraphs.back().BreakFont = RtfDefaultFont();
  return article;
}

}  // namespace pattario::testing
