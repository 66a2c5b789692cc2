// The commands that work on a whole tender, on a file and on a PostgreSQL server alike: the
// document's properties, a copy of the tender as a SQLite file, a change to every article
// (replacing, renumbering) in one transaction with a copy kept first.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>

#include "adapt/bulkchange.h"
#include "adapt/renumber.h"
#include "adapt/replace.h"
#include "outline/outline.h"
#include "publish/properties.h"
#include "store/articlestore.h"
#include "store/recenttenders.h"
#include "store/tendercopy.h"
#include "store/tenderfile.h"
#include "tests/support/environment.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

constexpr const char* kLaw = "{\\rtf1\\ansi Ai sensi del {\\b D.Lgs. 50/2016}, citt\\u224  {\\i e} \\{graffe\\}.}";

std::vector<ArticleRow> Tender() {
  return {
      {1, "Oggetto (D.Lgs. 50/2016)", "Testo \xf0\x9f\x98\x80 emoji", kLaw, 1, "Norme"},
      {3, "Consegna", "", "{\\rtf1\\ansi Nessun rinvio, vedi art. 1.}", 1, "Norme"},
      {3, "Doppio", "", "", 2, "Contabilit\u00e0"},
  };
}

// The rows of pattcga as text, in idx order, from a SQLite file.
std::vector<std::vector<std::string>> FileRows(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  SQLite::Statement query(db, "SELECT NumArti, DesArti, TestoArti, testomemo, NumCap, DesCap FROM pattcga ORDER BY idx");
  std::vector<std::vector<std::string>> rows;
  while (query.executeStep()) {
    std::vector<std::string> row;
    for (int c = 0; c < 6; ++c) row.push_back(query.getColumn(c).getString());
    rows.push_back(row);
  }
  return rows;
}

class WholeTenderTest : public OnEitherBackend {
 protected:
  void SetUp() override {
    OnEitherBackend::SetUp();
    environment.Set("XDG_DATA_HOME", (Folder() / "dati").string());
    // The tender as a file first; on a server, copied there as pattario-cli copy does.
    const std::string file = (Folder() / (OnServer() ? "sorgente.sdb" : "datigenerali.sdb")).string();
    CreateArticleDb(file, Tender());
    original = FileRows(file);
    if (!OnServer()) return;
    Connection from(file), to(Database());
    to.Execute("BEGIN");
    FillNewTender(to, NewTenderContent::Empty);
    CopyTender(from, to);
    to.Execute("COMMIT");
  }

  ScopedEnvironment environment;
  std::vector<std::vector<std::string>> original;
};

TEST_P(WholeTenderTest, DocumentPropertiesAreWrittenReplacedAndReadBack) {
  Connection connection(Database());
  // A server's tender holds the table from the start (made with the schema by init and copy).
  EXPECT_EQ(connection.TableExists(kPropertiesTable), OnServer());
  EXPECT_EQ(ReadDocumentProperties(connection), DocumentProperties{});
  DocumentProperties properties{"Capitolato \u00abscuole\u00bb", "Manutenzione", "Ufficio tecnico",
                                "CIG 123; CUP \xf0\x9f\x98\x80"};
  WriteDocumentProperties(connection, properties);
  EXPECT_EQ(ReadDocumentProperties(connection), properties);
  properties.Title = "Nuovo titolo";
  properties.Keywords.clear();
  WriteDocumentProperties(connection, properties);
  Connection another(Database());
  EXPECT_EQ(ReadDocumentProperties(another), properties);
  EXPECT_FALSE(connection.InTransaction());
}

TEST_P(WholeTenderTest, ACopyAsAFileHoldsEveryArticleByteForByteAndTheProperties) {
  Connection connection(Database());
  const DocumentProperties properties{"Titolo", "Oggetto", "Autore", "Parole"};
  WriteDocumentProperties(connection, properties);
  // A temporary folder of the test's own, to see that the copy leaves nothing there.
  const std::filesystem::path temporary = Folder() / "tmp";
  std::filesystem::create_directories(temporary);
  ScopedEnvironment tmpdir;
  tmpdir.Set("TMPDIR", temporary.string());
  const std::string copy = (Folder() / "copia.sdb").string();
  SaveTenderImage(copy, TenderImage(connection));
  EXPECT_EQ(FileRows(copy), original);
  Connection copied(copy);
  EXPECT_EQ(ReadDocumentProperties(copied), properties);
  EXPECT_FALSE(connection.InTransaction());
  // The same through the path alone, as "Copia di un altro file" does.
  const std::string again = (Folder() / "ancora.sdb").string();
  SaveTenderImage(again, TenderImageOf(Database()));
  EXPECT_EQ(FileRows(again), original);
  EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the copy's temporary folder is left";
}

TEST_P(WholeTenderTest, ReplacingKeepsACopyFirstAndACancelChangesNothing) {
  ArticleStore store(Database());
  ReplaceRequest request;
  request.Find = "D.Lgs. 50/2016";
  request.Replacement = "D.Lgs. 36/2023";
  const ReplacePlan plan = FindReplacements(store.ZTable1, request);
  ASSERT_EQ(plan.Hits.size(), 2u);

  const ReplaceOutcome cancelled = ApplyReplacements(store.ZTable1, store.ZConnection1, plan,
                                                     std::vector<bool>(plan.Hits.size(), true),
                                                     [](int done, int) { return done < 1; });
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_EQ(Stored(1, "DesArti"), "Oggetto (D.Lgs. 50/2016)");
  EXPECT_FALSE(store.ZConnection1.InTransaction());

  const ReplaceOutcome outcome =
      ReplaceAll(store.ZTable1, store.ZConnection1, FindReplacements(store.ZTable1, request));
  EXPECT_EQ(outcome.Articles, 1u);
  EXPECT_EQ(Stored(1, "DesArti"), "Oggetto (D.Lgs. 36/2023)");
  EXPECT_FALSE(store.ZConnection1.InTransaction());
  // The copy is a SQLite file of the tender as it was: beside the file, or for a server in the
  // folder of the recovery files, named after its database.
  const std::string expected =
      OnServer() ? (Folder() / "dati" / "pattario" / "recupero" / (TenderShortName(Database()) + ".sdb.prima-della-sostituzione"))
                       .string()
                 : Database() + ".prima-della-sostituzione";
  EXPECT_EQ(outcome.BackupPath, expected);
  EXPECT_EQ(FileRows(outcome.BackupPath), original);
}

TEST_P(WholeTenderTest, RenumberingIsOneTransactionWithACopyKept) {
  ArticleStore store(Database());
  const RenumberPlan plan = PlanRenumbering(store.ZTable1, 10, true);
  const RenumberOutcome outcome = ApplyRenumbering(store.ZTable1, store.ZConnection1, plan,
                                                     std::vector<bool>(plan.References.size(), true));
  EXPECT_EQ(Stored(1, "NumArti"), "10");
  EXPECT_EQ(Stored(3, "NumArti"), "12");
  EXPECT_EQ(FileRows(outcome.BackupPath), original);
  EXPECT_FALSE(store.ZConnection1.InTransaction());
}

INSTANTIATE_ON_BOTH_BACKENDS(WholeTenderTest);

// On a server, another program cannot write to the articles while a change to all of them is
// under way: it waits, and is refused when the change lasts beyond its wait.
class BulkChangeOnServerTest : public DataTest {
 protected:
  Backend Kind() const override { return Backend::PostgreSql; }
};

TEST_F(BulkChangeOnServerTest, AnotherProgramWaitsForTheChangeAndIsRefusedAfterItsWait) {
  ScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", (Folder() / "dati").string());
  CreateDb();
  AddArticle(1, "Uno");
  Connection mine(Database());
  auto articles = OpenArticles(mine);
  Connection other(Database(), 300);
  {
    BulkChange change(mine, *articles);
    auto write = other.Prepare("UPDATE pattcga SET DesArti = 'altro'");
    try {
      other.Checked("Impossibile salvare il record", [&] { write->Execute(); });
      FAIL() << "another program wrote during the change";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), "bloccato da un altro posto di lavoro"));
    }
    EXPECT_TRUE(std::filesystem::exists(change.BackupPath()));
    change.Commit();
  }
  auto write = other.Prepare("UPDATE pattcga SET DesArti = 'altro'");
  EXPECT_EQ(other.Checked("Impossibile salvare il record", [&] { return write->Execute(); }), 1);
}

// The outline's empty-text mark: on a server every row's head comes in one statement; the
// marks are the same as on a file, whether the rows are the record set's own or were changed
// by another program under it.
class OutlineMarksTest : public OnEitherBackend {};

TEST_P(OutlineMarksTest, EmptyTextsAreMarkedAlikeOnEitherBackend) {
  CreateDb();
  const std::string longText = "{\\rtf1\\ansi " + std::string(2000, 'x') + "}";
  const std::string longBlank = "{\\rtf1\\ansi " + std::string(2000, ' ') + "}";
  struct Case {
    int number;
    std::optional<std::string> text;
    bool empty;
  };
  const std::vector<Case> cases = {
      {1, std::nullopt, true},        {2, "", true},
      {3, "{\\rtf1\\ansi }", true},   {4, "{\\rtf1\\ansi \\par  }", true},
      {5, "{\\rtf1\\ansi uno}", false}, {6, longText, false},
      {7, longBlank, false},  // long: counted as written until the search index reads it
      {8, "citt\u00e0", false},
  };
  for (const Case& c : cases) {
    const std::int64_t idx = AddArticle(c.number, "Titolo");
    if (c.text) {
      if (OnServer())
        Client().Query("UPDATE pattcga SET testomemo = $1 WHERE idx = $2", {*c.text, std::to_string(idx)});
      else {
        SQLite::Database db(Database(), SQLite::OPEN_READWRITE);
        SQLite::Statement update(db, "UPDATE pattcga SET testomemo = ? WHERE idx = ?");
        update.bind(1, *c.text);
        update.bind(2, idx);
        update.exec();
      }
    }
  }
  Connection connection(Database());
  auto articles = OpenArticles(connection);
  articles->First();
  auto marks = [&] {
    const Outline outline = ReadOutline(connection, *articles);
    std::vector<bool> empty;
    for (const OutlineArticle& article : outline.Articles)
      empty.push_back((article.Marks & static_cast<ArticleMarks>(ArticleMark::EmptyText)) != 0);
    return empty;
  };
  std::vector<bool> expected;
  for (const Case& c : cases) expected.push_back(c.empty);
  EXPECT_EQ(marks(), expected);
  // Another program writes: the outline reads the rows through a record set of its own.
  Exec("UPDATE pattcga SET DesArti = 'Cambiato' WHERE NumArti = 8");
  EXPECT_EQ(marks(), expected);
}

INSTANTIATE_ON_BOTH_BACKENDS(OutlineMarksTest);

}  // namespace
}  // namespace pattario::testing
