// ArticleStore: the article database as the main window opens it at start-up.
#include <fstream>

#include "store/articlestore.h"
#include "tests/support/files.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

class StoreTest : public DataTest {};

TEST_F(StoreTest, OpensBothTablesWithTheNineTypedFields) {
  CreateDb("INSERT INTO testo VALUES ('qualcosa')");
  AddArticle(2, "due");
  AddArticle(1, "uno");
  ArticleStore store(DbPath());
  EXPECT_EQ(store.ZConnection1.Database(), DbPath());
  EXPECT_TRUE(store.ZTable1.Active());
  EXPECT_TRUE(store.ZTable2.Active());
  EXPECT_EQ(store.ZTable1.TableName(), "pattcga");
  EXPECT_EQ(store.ZTable2.TableName(), "testo");
  EXPECT_EQ(store.Datasource1.DataSet(), &store.ZTable1);
  EXPECT_EQ(store.Datasource2.DataSet(), &store.ZTable2);
  EXPECT_TRUE(store.Datasource1.AutoEdit());

  struct Expected {
    const char* name;
    TFieldType type;
    int size;
    int displayWidth;
  };
  const Expected fields[] = {
      {"idx", ftInteger, 0, 10},           {"NumArti", ftInteger, 0, 10},
      {"DesArti", ftWideString, 510, 510}, {"abile", ftWideString, 510, 510},
      {"TestoArti", ftWideMemo, 0, 10},    {"usato", ftBoolean, 0, 5},
      {"NumCap", ftInteger, 0, 10},        {"DesCap", ftWideString, 510, 510},
      {"testomemo", ftMemo, 0, 10},
  };
  ASSERT_EQ(store.ZTable1.Fields().size(), std::size(fields));
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const Field& field = store.ZTable1.Fields()[i];
    EXPECT_EQ(field.FieldName(), fields[i].name);
    EXPECT_EQ(field.DataType(), fields[i].type) << fields[i].name;
    EXPECT_EQ(field.Size(), fields[i].size) << fields[i].name;
    EXPECT_EQ(field.DisplayWidth(), fields[i].displayWidth) << fields[i].name;
  }
  // Ordered by NumArti, first record current; FormCreate moves to the last.
  EXPECT_EQ(store.ZTable1.FieldByName("DesArti").AsString(), "uno");
  store.ZTable1.Last();
  EXPECT_EQ(store.ZTable1.FieldByName("DesArti").AsString(), "due");
  EXPECT_EQ(store.ZTable2.FieldByName("testo").AsString(), "qualcosa");
}

struct StartupFailure {
  const char* what;
  const char* schema;  // nullptr: no file at all; "-": a file that is no database
  const char* message;
};

TEST_F(StoreTest, StartupFailuresAreDatabaseErrorsNamingTheFile) {
  const StartupFailure cases[] = {
      {"missing file", nullptr, "il file non esiste"},
      {"not a database", "-", "non \u00e8 un database SQLite 3"},
      {"empty file", "", "Tabella \u00abpattcga\u00bb non trovata"},
      {"no pattcga", "CREATE TABLE testo (testo TEXT)", "Tabella \u00abpattcga\u00bb non trovata"},
      {"no testo",
       "CREATE TABLE pattcga (idx INTEGER PRIMARY KEY, NumArti INTEGER, DesArti "
       "TEXT, abile TEXT, TestoArti TEXT, usato BOOLEAN, NumCap INTEGER, DesCap "
       "TEXT, testomemo TEXT)",
       "Tabella \u00abtesto\u00bb non trovata"},
      {"no NumCap",
       "CREATE TABLE testo (testo TEXT); CREATE TABLE pattcga (idx INTEGER, NumArti "
       "INTEGER, DesArti TEXT, abile TEXT, TestoArti TEXT, usato BOOLEAN, DesCap "
       "TEXT, testomemo TEXT)",
       "Campo \u00abNumCap\u00bb non trovato nella tabella \u00abpattcga\u00bb"},
      // Rows are read and written by their row id: a view or a WITHOUT ROWID table has none.
      {"pattcga a view",
       "CREATE TABLE testo (testo TEXT); CREATE TABLE articoli (idx INTEGER, NumArti INTEGER, "
       "DesArti TEXT, abile TEXT, TestoArti TEXT, usato BOOLEAN, NumCap INTEGER, DesCap TEXT, "
       "testomemo TEXT); INSERT INTO articoli (NumArti, TestoArti) VALUES (1, 'testo'); "
       "CREATE VIEW pattcga AS SELECT * FROM articoli",
       "\u00abpattcga\u00bb \u00e8 una vista, non una tabella: "},
      {"pattcga without rowid",
       "CREATE TABLE testo (testo TEXT); CREATE TABLE PattCGA (idx INTEGER PRIMARY KEY, NumArti "
       "INTEGER, DesArti TEXT, abile TEXT, TestoArti TEXT, usato BOOLEAN, NumCap INTEGER, DesCap "
       "TEXT, testomemo TEXT) WITHOUT ROWID",
       "\u00abpattcga\u00bb \u00e8 una tabella WITHOUT ROWID: "},
      {"testo a view",
       "CREATE TABLE pattcga (idx INTEGER PRIMARY KEY, NumArti INTEGER, DesArti TEXT, abile "
       "TEXT, TestoArti TEXT, usato BOOLEAN, NumCap INTEGER, DesCap TEXT, testomemo TEXT); "
       "CREATE VIEW testo AS SELECT TestoArti AS testo FROM pattcga",
       "\u00abtesto\u00bb \u00e8 una vista, non una tabella: "},
  };
  for (const StartupFailure& c : cases) {
    std::filesystem::remove(DbPath());
    if (c.schema && std::string(c.schema) == "-") {
      std::ofstream(DbPath()) << std::string(4096, 'z');
    } else if (c.schema) {
      std::ofstream{DbPath()};
      if (*c.schema) Exec(c.schema);
    }
    const std::string before = c.schema ? ReadFile(DbPath()) : std::string();
    try {
      ArticleStore store(DbPath());
      ADD_FAILURE() << c.what << ": opened";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(Contains(e.what(), c.message)) << c.what;
      EXPECT_TRUE(Contains(e.what(), DbPath())) << c.what;
    }
    EXPECT_EQ(std::filesystem::exists(DbPath()), c.schema != nullptr) << c.what;
    if (c.schema) {
      EXPECT_TRUE(ReadFile(DbPath()) == before) << c.what << ": the file changed";
    }
  }
}

// A path the system cannot follow is not a missing file: the message says why.
TEST_F(StoreTest, APathTooLongSaysSoRatherThanMissing) {
  const std::string path = (Folder() / std::string(5000, 'a')).string() + ".sdb";
  try {
    ArticleStore store(path);
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Impossibile aprire il database \u00ab" + path + "\u00bb: il nome \u00e8 troppo lungo");
  }
}

TEST_F(StoreTest, ClosingTheStoreDropsPendingChanges) {
  CreateDb();
  auto id = AddArticle(1, "uno");
  {
    ArticleStore store(DbPath());
    store.ZTable1.Edit();
    store.ZTable1.FieldByName("DesArti").SetAsString("perso alla chiusura");
    store.ZTable1.Last();  // posted: survives
    store.ZTable1.Edit();
    store.ZTable1.FieldByName("DesArti").SetAsString("questo invece no");
  }
  EXPECT_EQ(Stored(id, "DesArti"), "perso alla chiusura");
}

}  // namespace
}  // namespace pattario::testing
