/*
 * Holds one fixed tender and gives it in two forms: TenderArticles as plain paragraphs, TenderRows
 * as database rows with the text encoded by ExportedText. The rows are built from the same table,
 * so a change to an article reaches both forms.
 */
#pragma once
// A small tender document for the publishing tests: three chapters, seven articles, accents,
// the euro sign and « », one article long enough to cross pages, two articles with the same
// number.
#include <string>
#include <vector>

#include "tests/support/articledb.h"
#include "tests/support/exportedtext.h"

namespace pattario::testing {

// The chapter's number and title are repeated in each of its articles, so a renamed chapter has to
// be changed in all of them.
struct TenderArticle {
  int Chapter;
  std::string ChapterTitle;
  int Number;
  std::string Title;
  std::vector<std::string> Lines;  // the text's paragraphs
};

inline std::vector<std::string> LongArticleLines() {
  std::vector<std::string> lines;
  // The running number makes each paragraph different, so a lost or repeated one can be told by
  // its text.
  for (int i = 1; i <= 70; ++i)
    lines.push_back("Comma " + std::to_string(i) +
                    ": l'appaltatore \xC3\xA8 tenuto a eseguire le opere a regola d'arte, "
                    "secondo le prescrizioni del presente capitolato e della direzione lavori.");
  return lines;
}

inline const std::vector<TenderArticle>& TenderArticles() {
  // A hex escape takes in all the hex digits that follow, so the literal is split before "a
  // corpo": unsplit, its "a" would join the \xAB.
  static const std::vector<TenderArticle> articles = {
      {1, "Disposizioni generali", 1, "Oggetto dell'appalto",
       {"L'appalto riguarda la citt\xC3\xA0 di Forl\xC3\xAC e i comuni limitrofi.",
        "Perch\xC3\xA9 l'opera sia eseguita \xC3\xA8 richiesta la qualit\xC3\xA0 pi\xC3\xB9 alta."}},
      {1, "Disposizioni generali", 2, "Importo: \xE2\x82\xAC 486.250,00",
       {"Ammonta a \xE2\x82\xAC 461.900,00 oneri esclusi, per lavori \xC2\xAB" "a corpo\xC2\xBB."}},
      {2, "Esecuzione dei lavori", 3, "Consegna dei lavori", LongArticleLines()},
      {2, "Esecuzione dei lavori", 4, "Sospensioni",
       {"Le sospensioni sono disposte dal direttore dei lavori."}},
      {2, "Esecuzione dei lavori", 4, "Proroghe",
       {"Le proroghe sono concesse su istanza motivata dell'appaltatore."}},
      {3, "Contabilit\xC3\xA0", 5, "Pagamenti in acconto",
       {"I pagamenti avvengono per stati di avanzamento di \xE2\x82\xAC 50.000,00."}},
      {3, "Contabilit\xC3\xA0", 6, "Conto finale",
       {"Il conto finale \xC3\xA8 redatto entro tre mesi dall'ultimazione."}},
  };
  return articles;
}

// One row per article in table order, so number 4 comes twice, and the text is all in bold.
inline std::vector<ArticleRow> TenderRows() {
  std::vector<ArticleRow> rows;
  for (const TenderArticle& article : TenderArticles())
    rows.push_back({article.Number, article.Title, "", ExportedText(article.Lines, fsBold),
                    article.Chapter, article.ChapterTitle});
  return rows;
}

}  // namespace pattario::testing
