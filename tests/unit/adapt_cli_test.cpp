// pattario-cli replace, renumber, and the warnings before output: the lines listed, the file
// changed only without --dry-run, the copy kept, the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "adapt/bulkchange.h"
#include "adapt/outputcheck.h"
#include "platform/rtf/rtf.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace pattario::testing {
namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool on the test's database and keeps its two streams apart. The arguments go to the
// shell as they stand, so the caller quotes them. Each call overwrites the same stderr.txt, which
// is read back only after the tool has ended.
CliRun Cli(const TempArticleDb& db, const std::string& quotedArguments) {
  const std::string errPath = (db.Dir() / "stderr.txt").string();
  // RunCommand adds its own redirection of standard error at the end. The braces make that apply
  // to the group, while the inner one still sends the tool's errors to the file; without them the
  // later redirection would win and the errors would land in `out`.
  const CommandResult result = RunCommand("{ " + std::string(PATTARIO_CLI) + " --db '" + db.Path() + "' " +
                                          quotedArguments + " 2>'" + errPath + "'; }");
  return {result.status, result.output, ReadFile(errPath)};
}

std::string Text(const std::string& body) { return "{\\rtf1\\ansi " + body + "}"; }

TEST(AdaptCliTest, ReplaceListsTheHitsAndChangesOnlyWithoutDryRun) {
  // The text to find sits in a bold group inside the sentence, and the second article has no hit,
  // so it must not appear in the list.
  TempArticleDb db({
      {1, "Oggetto", "", Text("Visto il {\\b D.Lgs. 50/2016}."), 1, "Norme"},
      {2, "Consegna", "", Text("Nulla."), 1, "Norme"},
  });
  const std::string before = ReadFile(db.Path());
  // The lower-case search still finds "D.Lgs.", as case is ignored unless --case is given. A hit
  // is listed as article, old line and new line, with tabs between.
  const CliRun dry = Cli(db, "replace 'd.lgs. 50/2016' 'D.Lgs. 36/2023' --dry-run");
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "Art. 1\tVisto il D.Lgs. 50/2016.\tVisto il D.Lgs. 36/2023.\n");
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing two whole
  // databases.
  EXPECT_TRUE(ReadFile(db.Path()) == before);
  EXPECT_FALSE(std::filesystem::exists(BackupPathOf(db.Path())));

  // The same lower-case search with --case finds nothing: status 1, and no write although
  // --dry-run is absent.
  const CliRun cased = Cli(db, "replace 'd.lgs. 50/2016' 'X' --case");
  EXPECT_EQ(cased.status, 1);
  EXPECT_TRUE(ReadFile(db.Path()) == before);

  const CliRun run = Cli(db, "replace 'D.Lgs. 50/2016' 'D.Lgs. 36/2023' --word");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Sostituite 1 occorrenze in 1 articoli"), std::string::npos) << run.err;
  // The copy holds the database as it was before the replacement.
  EXPECT_TRUE(ReadFile(BackupPathOf(db.Path())) == before);
  // Comparing parsed documents checks the formatting too: the new text must still be bold, with
  // the words around it plain.
  EXPECT_EQ(ReadRtf(*db.Column(1, "testomemo")), ReadRtf(Text("Visto il {\\b D.Lgs. 36/2023}.")));
}

TEST(AdaptCliTest, RefusalsSayWhyAndChangeNothing) {
  TempArticleDb db({{1, "Oggetto", "", Text("testo"), 1, "Norme"}});
  const std::string before = ReadFile(db.Path());
  const struct {
    const char* arguments;
    int status;
    const char* message;
  } cases[] = {
      {"replace '' 'x'", 2, "Indicare il testo da cercare"},
      {"replace 'a'", 2, "indicare il testo da cercare e la sostituzione"},
      {"renumber --from 0", 2, "almeno 1"},
      {"renumber --from 2147483648", 2, "supera 2147483647"},
      {"renumber --from dieci", 2, "non \u00e8 un numero di partenza"},
      {"renumber --from 2147483647", 0, ""},  // one article: it fits
  };
  for (const auto& c : cases) {
    const CliRun run = Cli(db, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.err;
    // An empty message is found at position 0, so for the accepted row this check passes whatever
    // was printed.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    if (c.status != 0) {
      EXPECT_TRUE(ReadFile(db.Path()) == before) << c.arguments;
    }
  }
}

TEST(AdaptCliTest, RenumberListsOldAndNewNumbers) {
  TempArticleDb db({
      {1, "Oggetto", "", Text("Vedi art. 2 e art. 80 del D.Lgs. 36/2023."), 1, ""},
      {2, "Consegna", "", Text("Nulla."), 1, ""},
  });
  // Numbering from 10 turns 1 into 10 and 2 into 11, so "art. 2" becomes "art. 11", while "art.
  // 80" of the decree stays. The list gives the new numbers first, then the changed lines, still
  // under the old article number.
  const CliRun run = Cli(db, "renumber --from 10 --references");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Art. 1\t10\tOggetto\n"
            "Art. 2\t11\tConsegna\n"
            "Art. 1\tVedi art. 2 e art. 80 del D.Lgs. 36/2023.\tVedi art. 11 e art. 80 del D.Lgs. 36/2023.\n");
  // The article is looked up by its new number, 10, which shows that the row itself was
  // renumbered.
  EXPECT_EQ(PlainLines(ReadRtf(*db.Column(10, "testomemo"))),
            std::vector<std::string>{"Vedi art. 11 e art. 80 del D.Lgs. 36/2023."});
  EXPECT_TRUE(std::filesystem::exists(BackupPathOf(db.Path())));
}

TEST(AdaptCliTest, OutputsWarnOfMarkedArticlesAndRefuseThemWhenStrict) {
  // Three faults in three rows: a number used twice, an empty title on the second of the pair, and
  // a missing number.
  TempArticleDb db({
      {1, "Oggetto", "", Text("testo"), 1, "Norme"},
      {1, "", "", Text("altro"), 1, "Norme"},
      {std::nullopt, "Senza numero", "", Text("ancora"), 1, "Norme"},
  });
  {
    // The block closes the store before the tool opens the same file.
    ArticleStore store(db.Path());
    const std::vector<OutputWarning> warnings = OutputWarnings(store.ZConnection1, store.ZTable1);
    // ASSERT stops the test here on a wrong count, before the indexes below could run past the
    // end.
    ASSERT_EQ(warnings.size(), 3u);
    // The article without a number comes first although it was added last, with a dash in place of
    // the number.
    EXPECT_EQ(WarningLine(warnings[0]), "Art. \u2014  Senza numero: Numero di articolo mancante");
    EXPECT_EQ(WarningLine(warnings[2]), "Art. 1: Numero di articolo ripetuto; titolo vuoto");
    // With a limit of 1 the list shows one warning and counts the rest: 3 - 1 = 2.
    EXPECT_EQ(WarningList(warnings, 1), WarningLine(warnings[0]) + "\n\u2026 e altri 2 articoli\n");
  }
  const std::string out = (db.Dir() / "out.rtf").string();
  const CliRun warned = Cli(db, "assemble '" + out + "'");
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_NE(warned.err.find("pattario-cli: avviso: Art. 1  Oggetto: Numero di articolo ripetuto\n"),
            std::string::npos)
      << warned.err;
  EXPECT_TRUE(std::filesystem::exists(out));
  // Removed so that finding no file after the strict runs proves they wrote none.
  std::filesystem::remove(out);

  // Both commands write to the same path, so one check on the file serves for each.
  for (const std::string& command : {"assemble '" + out + "' --strict", "report --layout Repo --pdf '" + out + "' --strict"}) {
    const CliRun strict = Cli(db, command);
    EXPECT_EQ(strict.status, 1) << command;
    EXPECT_NE(strict.err.find("3 articoli segnalati: nessuna uscita prodotta (--strict)"), std::string::npos)
        << strict.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << command;
  }
}

}  // namespace
}  // namespace pattario::testing
