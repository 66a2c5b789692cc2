#pragma once
// The generated articles of the benchmarks: texts in the editor's export form (benchdb.h makes
// tender files of them).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtf/rtf.h"

namespace pattario::testing {

// How one generated article differs from another.
struct BenchArticle {
  int number = 1;
  std::size_t targetBytes = 2000;
  std::string font = "FreeSans";
  // Paragraphs open with "Comma i " (from 1) in place of "Art. N.i " (from 0).
  bool commas = false;
  // A plain run that ends the second paragraph (an article's own code, say), if any.
  std::string closing = {};
};

// About targetBytes of RTF: numbered paragraphs, alternately left-aligned and justified, a
// bold run, accented letters and a euro sign.
inline std::string BenchArticleRtf(const BenchArticle& article) {
  TFontParams plain{article.font, 11};
  TFontParams bold = plain;
  bold.Style = fsBold;
  RichText text;
  std::string rtf;
  auto addParagraph = [&](int i) {
    Paragraph paragraph;
    paragraph.Alignment = i % 2 ? paJustify : paLeft;
    paragraph.Runs = {
        {article.commas ? "Comma " + std::to_string(i + 1) + " "
                        : "Art. " + std::to_string(article.number) + "." + std::to_string(i) + " ",
         bold},
        {"L'appaltatore \xC3\xA8 tenuto a eseguire le opere a regola d'arte; "
         "l'importo \xC3\xA8 di \xE2\x82\xAC 12.500,00 pi\xC3\xB9 IVA, perch\xC3\xA9 "
         "la citt\xC3\xA0 lo richiede. ",
         plain}};
    if (i == 1 && !article.closing.empty()) paragraph.Runs.push_back({article.closing, plain});
    text.Paragraphs.push_back(std::move(paragraph));
  };
  const std::size_t targetBytes = article.targetBytes;
  int i = 0;
  for (; rtf.size() < targetBytes && i < 1024; ++i) {
    addParagraph(i);
    if (i < 16 || i % 16 == 15) rtf = WriteRtf(text);
  }
  // Beyond that the size grows by the paragraph's size: writing again every few paragraphs
  // would cost the square of the size.
  if (rtf.size() < targetBytes) {
    const std::size_t perParagraph = rtf.size() / text.Paragraphs.size();
    for (const int last = i + static_cast<int>((targetBytes - rtf.size()) / perParagraph);
         i <= last; ++i)
      addParagraph(i);
  }
  return WriteRtf(text);
}

inline std::string BenchArticleRtf(int number, std::size_t targetBytes) {
  return BenchArticleRtf(BenchArticle{.number = number, .targetBytes = targetBytes});
}

// The quotes of BenchProseRtf's sentences.
enum class BenchQuotes {
  Curly,       // \u201ccapitolato\u201d, and the apostrophe of the keyboard
  Guillemets,  // \u00abcapitolato\u00bb, and the typographic apostrophe \u2019
};

// How one article of BenchProseRtf differs from another.
struct BenchProse {
  int number = 1;  // every third (0, 3, 6...) in Liberation Serif, the others in FreeSans
  BenchQuotes quotes = BenchQuotes::Curly;
  int turn = 0;              // added to every paragraph's turn through the sentences
  TColor italicColor = 0;    // of the third sentence
  std::string closing = {};  // a plain run that ends the second paragraph, if any
};

// About 2 KB of RTF: justified paragraphs "Comma N. " in bold, then five sentences of
// contract prose taken in turn (accented letters, the euro sign, quotes), the third in
// italic; where "sicurezza; " ends the third, "la direzione" begins the fourth.
inline std::string BenchProseRtf(const BenchProse& article) {
  static const std::vector<std::string> curly = {
      "L'appaltatore \xC3\xA8 tenuto a eseguire le opere a regola d'arte, ",
      "con materiali di qualit\xC3\xA0 certificata e conformi al \xE2\x80\x9C"
      "capitolato\xE2\x80\x9D, ",
      "per un importo di \xE2\x82\xAC 12.500,00 oltre agli oneri per la sicurezza; ",
      "la direzione dei lavori pu\xC3\xB2 ordinare prove e verifiche in ogni momento, ",
      "perch\xC3\xA9 le opere risultino eseguite cos\xC3\xAC come previsto dal progetto. ",
  };
  static const std::vector<std::string> guillemets = {
      "L\xE2\x80\x99"
      "appaltatore \xC3\xA8 tenuto a eseguire le opere a regola d\xE2\x80\x99"
      "arte, ",
      "con materiali di qualit\xC3\xA0 certificata e conformi al \xC2\xAB"
      "capitolato\xC2\xBB, ",
      curly[2],
      curly[3],
      curly[4],
  };
  const std::vector<std::string>& sentences =
      article.quotes == BenchQuotes::Curly ? curly : guillemets;
  TFontParams plain;
  plain.Name = article.number % 3 == 0 ? "Liberation Serif" : "FreeSans";
  plain.Size = 11;
  TFontParams bold = plain;
  bold.Style = fsBold;
  TFontParams italic = plain;
  italic.Style = fsItalic;
  italic.Color = article.italicColor;
  RichText document;
  std::size_t bytes = 0;
  for (int p = 0; bytes < 2000; ++p) {
    Paragraph& paragraph = document.Paragraphs.emplace_back();
    paragraph.Alignment = paJustify;
    paragraph.BreakFont = plain;
    paragraph.Runs.push_back(TextRun{"Comma " + std::to_string(p + 1) + ". ", bold});
    for (std::size_t s = 0; s < sentences.size(); ++s)
      paragraph.Runs.push_back(
          TextRun{sentences[(s + p + article.turn) % sentences.size()], s == 2 ? italic : plain});
    if (p == 1 && !article.closing.empty())
      paragraph.Runs.push_back(TextRun{article.closing, plain});
    Normalize(document);
    bytes = WriteRtf(document).size();
  }
  return WriteRtf(document);
}

// Where a generated text takes its article's own code ("RF000123"): texts made from a handful
// of variants, each then found by its code alone.
inline constexpr std::string_view kBenchCodeMark = "@@@@@@@@";
inline std::string WithBenchCode(std::string text, int number) {
  char code[16];
  std::snprintf(code, sizeof code, "RF%06d", number);
  text.replace(text.find(kBenchCodeMark), kBenchCodeMark.size(), code);
  return text;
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
