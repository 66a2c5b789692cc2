// Tender files as whole images (new, sample, a copy by SQLite's online backup, put in place by
// the safe save) and the list of recent files.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <fstream>

#include "platform/data/databaseerror.h"
#include "store/articlestore.h"
#include "store/recenttenders.h"
#include "store/tenderfile.h"
#include "tests/support/articledb.h"
#include "tests/support/dblock.h"
#include "tests/support/tempdir.h"

namespace pattario::testing {
namespace {

int Articles(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  return db.execAndGet("SELECT count(*) FROM pattcga").getInt();
}

std::string Text(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(TenderFileTest, NewImagesOpenAsTendersEmptyOrWithTheSampleDocument) {
  TempDir dir("tenderfile");
  const std::string empty = dir.File("a/b/vuoto.sdb");  // missing folders are made
  const std::string sample = dir.File("esempio.sdb");
  SaveTenderImage(empty, NewTenderImage(NewTenderContent::Empty));
  SaveTenderImage(sample, NewTenderImage(NewTenderContent::Sample));
  EXPECT_EQ(Articles(empty), 0);
  EXPECT_EQ(Articles(sample), 25);
  ArticleStore opened(sample);
  EXPECT_EQ(opened.ZTable1.RecordCount(), 25);
}

TEST(TenderFileTest, ACopyHoldsEveryArticleAndNeverReplacesTheOpenFile) {
  TempDir dir("tenderfile");
  const std::string source = dir.File("fonte.sdb");
  CreateArticleDb(source, {{1, "Uno", "t1", "m1", 1, "C"}, {2, "Due", "t2", "m2", 1, "C"}});
  ArticleStore open(source);  // protects its file from every save
  const std::string image = TenderImage(open.ZConnection1);
  SaveTenderImage(dir.File("copia.sdb"), image);
  EXPECT_EQ(Articles(dir.File("copia.sdb")), 2);
  EXPECT_EQ(TenderImageOf(source), image);

  const std::uintmax_t size = std::filesystem::file_size(source);
  try {
    SaveTenderImage(source, NewTenderImage(NewTenderContent::Empty));
    ADD_FAILURE() << "the open file was replaced";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("\u00e8 il database in uso"), std::string::npos) << e.what();
  }
  EXPECT_EQ(std::filesystem::file_size(source), size);
  EXPECT_EQ(Articles(source), 2);
}

TEST(TenderFileTest, FilesThatAreNoTenderOrAreLockedAreNamedWithTheirCause) {
  TempDir dir("tenderfile");
  const std::string notADatabase = dir.File("testo.sdb");
  std::ofstream(notADatabase) << "non sono un database";
  const std::string noArticles = dir.File("altro.sdb");
  { SQLite::Database db(noArticles, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE); db.exec("CREATE TABLE x (a)"); }
  struct Case {
    std::string path;
    std::string cause;
  };
  for (const Case& c : std::vector<Case>{{notADatabase, "non \u00e8 un database"},
                                         {noArticles, "\u00abpattcga\u00bb non trovata"},
                                         {dir.File("manca.sdb"), "il file non esiste"}}) {
    SCOPED_TRACE(c.path);
    try {
      TenderImageOf(c.path);
      ADD_FAILURE() << "no error";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
    }
  }

  const std::string locked = dir.File("bloccato.sdb");
  CreateArticleDb(locked, {{1, "Uno", "t1", "m1", 1, "C"}});
  Connection connection(locked, 200);
  ExclusiveLock lock(locked);
  try {
    TenderImage(connection);
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Impossibile copiare il capitolato"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(locked), std::string::npos) << e.what();
  }
}

TEST(RecentTendersTest, NewestFirstOnceEachTenAtMostKeptBetweenRuns) {
  TempDir dir("recent");
  const std::string list = dir.File("config/pattario/recenti.txt");
  EXPECT_TRUE(RecentTenders(list).Paths().empty());  // no file yet
  RecentTenders recent(list);
  for (int i = 1; i <= 12; ++i) recent.Add(dir.File(std::to_string(i) + ".sdb"));
  recent.Add(dir.File("5.sdb"));
  recent.Add(dir.File("sub/../3.sdb"));  // the same file, written as one path
  std::vector<std::string> expected;
  for (int i : {3, 5, 12, 11, 10, 9, 8, 7, 6, 4}) expected.push_back(dir.File(std::to_string(i) + ".sdb"));
  EXPECT_EQ(recent.Paths(), expected);
  EXPECT_EQ(RecentTenders(list).Paths(), expected);
  EXPECT_EQ(Text(list).substr(0, expected[0].size() + 1), expected[0] + "\n");
}

TEST(RecentTendersTest, AShortNameForTheTitleAFileNameOrTheServersDatabase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/x/y/datigenerali.sdb", "datigenerali.sdb"},
      {"postgresql://server/appalti", "appalti"},
      {"postgres://mario:segreta@server:5432/appalti_2026?sslmode=require", "appalti_2026"},
      {"postgresql:///appalti?host=/tmp/sock&user=pattario", "appalti"},
      {"postgresql:///gara%20scuola", "gara scuola"},
      {"postgresql://server?dbname=lavori&user=mario", "lavori"},
      {"postgresql://mario:segreta@server", "postgresql://mario@server"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(TenderShortName(path), name) << path;
}

TEST(RecentTendersTest, ASameTenderIsTheSameFileOrTheSameUriWithoutItsPassword) {
  TempDir dir("same");
  const std::string file = dir.File("a.sdb");
  CreateArticleDb(file);
  std::filesystem::create_symlink(file, dir.File("link.sdb"));
  EXPECT_TRUE(SameTender(file, dir.File("link.sdb")));
  EXPECT_TRUE(SameTender(file, (dir.Path() / "." / "a.sdb").string()));
  EXPECT_FALSE(SameTender(file, dir.File("b.sdb")));
  EXPECT_TRUE(SameTender("postgresql://u:p@h/db?user=x", "postgresql://u@h/db?user=x"));
  EXPECT_TRUE(SameTender("postgresql:///db?host=/s&password=p", "postgresql:///db?host=/s"));
  EXPECT_FALSE(SameTender("postgresql:///db?host=/s", "postgresql:///altro?host=/s"));
  EXPECT_FALSE(SameTender("postgresql:///db", file));
}

}  // namespace
}  // namespace pattario::testing
