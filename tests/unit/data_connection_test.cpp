// Connection: opens only an existing SQLite file, UTF-8, no transaction, clear errors.
#include <sqlite3.h>

#include <fstream>

#include "platform/data/connection.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

class ConnectionTest : public DataTest {};

TEST_F(ConnectionTest, OpensAnExistingFileWithUtf8AndNoTransaction) {
  CreateDb();
  Connection connection(DbPath());
  EXPECT_EQ(connection.Database(), DbPath());
  EXPECT_FALSE(connection.ReadOnly());
  EXPECT_EQ(connection.BusyTimeoutMs(), Connection::kDefaultBusyTimeoutMs);
  EXPECT_GE(connection.BusyTimeoutMs(), 2000);
  EXPECT_EQ(connection.Handle().execAndGet("PRAGMA encoding").getString(), "UTF-8");
  EXPECT_TRUE(sqlite3_get_autocommit(connection.Handle().getHandle()));
  EXPECT_TRUE(connection.TableExists("pattcga"));
  EXPECT_TRUE(connection.TableExists("PATTCGA"));
  EXPECT_FALSE(connection.TableExists("nessuna"));
  EXPECT_EQ(connection.ColumnNames("testo"), std::vector<std::string>{"testo"});
}

TEST_F(ConnectionTest, MissingFileIsAnErrorAndNoFileAppears) {
  const std::string missing = (Folder() / "datigenerali.sdb").string();
  try {
    Connection connection(missing);
    FAIL() << "opened a missing file";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), missing));
    EXPECT_TRUE(Contains(e.what(), "non esiste"));
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(ConnectionTest, MissingFolderIsAnErrorAndNothingIsCreated) {
  const std::string missing = (Folder() / "manca" / "datigenerali.sdb").string();
  EXPECT_THROW(Connection{missing}, DatabaseError);
  EXPECT_FALSE(std::filesystem::exists(Folder() / "manca"));
}

TEST_F(ConnectionTest, FileThatIsNotADatabaseIsAnError) {
  std::ofstream(DbPath()) << "Questo non \u00e8 un database, \u00e8 un testo qualunque.\n"
                          << std::string(2000, 'x');
  try {
    Connection connection(DbPath());
    FAIL() << "opened a text file";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "non \u00e8 un database SQLite 3"));
    EXPECT_TRUE(Contains(e.what(), DbPath()));
    EXPECT_EQ(e.Code(), SQLITE_NOTADB);
  }
}

TEST_F(ConnectionTest, FolderOrEmptyPathIsAnError) {
  EXPECT_THROW(Connection{Folder().string()}, DatabaseError);
  EXPECT_THROW(Connection{""}, DatabaseError);
}

TEST_F(ConnectionTest, EmptyFileOpensButHasNoTables) {
  std::ofstream{DbPath()};
  Connection connection(DbPath());
  EXPECT_FALSE(connection.TableExists("pattcga"));
  Table table(connection, "pattcga", ArticleFieldDefs(), "NumArti");
  try {
    table.Open();
    FAIL() << "opened a missing table";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(Contains(e.what(), "Tabella \u00abpattcga\u00bb non trovata"));
  }
  EXPECT_FALSE(table.Active());
}

TEST_F(ConnectionTest, QuoteIdentifierDoublesQuotes) {
  EXPECT_EQ(QuoteIdentifier("NumArti"), "\"NumArti\"");
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace pattario::testing
