// pattario-cli search: the articles found, one line each, and the exit status 1 with nothing on
// the standard output when no article matches.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/articledb.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace pattario::testing {
namespace {

// Runs the command-line program's search on a temporary article database and checks its exit
// status, standard output and error output separately. Search builds a shell command, sends the
// error stream to a file in the database's folder and returns both streams with the status. Each
// test fills its own database first, then compares what Search returns.
struct SearchRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The arguments go to the shell unescaped, so the caller does the quoting: "di prato" arrives as
// two words, "'di prato'" would arrive as one.
SearchRun Search(const TempArticleDb& db, const std::string& quotedArguments) {
  const std::string errPath = (db.Dir() / "stderr.txt").string();
  // The group keeps the command's error output in its file; RunCommand collects the rest.
  const CommandResult result =
      RunCommand("{ " + std::string(PATTARIO_CLI) + " --db '" + db.Path() + "' search " +
                 quotedArguments + " 2>'" + errPath + "'; }");
  return {result.status, result.output, ReadFile(errPath)};
}

TEST(OutlineCliTest, PrintsTheArticlesFoundInRecordOrder) {
  // Article 2 is stored before article 1, so the expected order 1, 2, 4 shows sorting by number,
  // not insertion order.
  TempArticleDb db({
      {2, "Consegna dei lavori", "",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 La consegna avviene nella "
       "{\\b citt\\u224 }  di Prato.\\par Seconda riga.}",
       1, "Disposizioni"},
      {1, "Oggetto\tdell\u2019appalto", "",
       "{\\rtf1\\ansi L'appalto riguarda la Citt\\'e0 di Prato.}", 1, "Disposizioni"},
      {3, "Pagamenti", "", "{\\rtf1\\ansi Nessun riferimento al luogo.\\par}", 2,
       "Contabilit\u00e0"},
      {4, "Prezzi", "", "", 3, "Elenco per la citt\u00e0"},
  });
  const SearchRun run = Search(db, "CITTA");
  EXPECT_EQ(run.status, 0) << run.err;
  // A tab separates the fields, so the tab inside the first title must come out as a blank.
  // Article 4 has no text and matches through its chapter title.
  EXPECT_EQ(
      run.out,
      "Art. 1\tOggetto dell\u2019appalto\tL'appalto riguarda la Citt\u00e0 di Prato.\n"
      "Art. 2\tConsegna dei lavori\tLa consegna avviene nella citt\u00e0 di Prato. Seconda riga.\n"
      "Art. 4\tPrezzi\tElenco per la citt\u00e0\n");
  EXPECT_EQ(run.err, "");

  // The words of a query given unquoted are one phrase.
  const SearchRun phrase = Search(db, "di prato");
  EXPECT_EQ(phrase.status, 0) << phrase.err;
  EXPECT_EQ(phrase.out.find("Art. 1\t"), 0u) << phrase.out;
  EXPECT_NE(phrase.out.find("\nArt. 2\t"), std::string::npos) << phrase.out;
  EXPECT_EQ(phrase.out.find("Art. 3"), std::string::npos) << phrase.out;
}

TEST(OutlineCliTest, NothingFoundExitsWithOne) {
  TempArticleDb db({{1, "Scavi", "", "{\\rtf1\\ansi\\par\\fs20 scavo}", 1, "Opere"}});
  // "fs20" and "par" occur in the row only as RTF control words.
  for (const std::string query : {"fs20", "par", "'perch\u00e9 no'"}) {
    SCOPED_TRACE(query);
    const SearchRun run = Search(db, query);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Nessun articolo contiene \u00ab"), std::string::npos) << run.err;
  }
  // The quotes pass an empty argument; status 2 keeps this apart from a search without matches.
  const SearchRun noQuery = Search(db, "''");
  EXPECT_EQ(noQuery.status, 2);
  EXPECT_NE(noQuery.err.find("indicare il testo da cercare"), std::string::npos) << noQuery.err;
}

}  // namespace
}  // namespace pattario::testing
