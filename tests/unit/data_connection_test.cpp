// Connection: opens only an existing SQLite file or a server's database, UTF-8, no transaction,
// clear errors.
#include <sqlite3.h>

#include <fstream>

#include "platform/data/connection.h"
#include "tests/unit/data_fixture.h"

namespace pattario::testing {
namespace {

// Runs once, on SQLite, because DataTest::Kind answers Sqlite unless overridden. SetUp only works
// out the path of the database file, so each test starts with an empty folder and makes the file
// itself if it needs one.
class ConnectionTest : public DataTest {};
class ConnectionOnEitherTest : public OnEitherBackend {};
INSTANTIATE_ON_BOTH_BACKENDS(ConnectionOnEitherTest);

TEST_P(ConnectionOnEitherTest, OpensAnExistingDatabaseWithUtf8AndNoTransaction) {
  CreateDb();
  Connection connection(Database());
  EXPECT_EQ(connection.Kind(), GetParam());
  EXPECT_EQ(connection.Database(), Database());
  EXPECT_FALSE(connection.ReadOnly());
  EXPECT_EQ(connection.BusyTimeoutMs(), Connection::kDefaultBusyTimeoutMs);
  EXPECT_GE(connection.BusyTimeoutMs(), 2000);
  // Both queries answer one row with one text, so the same steps read either. SQLite has a single
  // encoding per file: the first "UTF-8" is a literal and only the second word is really tested.
  auto encoding = connection.Prepare(OnServer() ? "SELECT current_setting('client_encoding') || ' ' || "
                                                  "current_setting('server_encoding')"
                                                : "SELECT 'UTF-8 ' || encoding FROM pragma_encoding");
  ASSERT_TRUE(encoding->Step());
  EXPECT_EQ(RawText(encoding->Column(0)), OnServer() ? "UTF8 UTF8" : "UTF-8 UTF-8");
  EXPECT_FALSE(connection.InTransaction());
  EXPECT_TRUE(connection.TableExists("pattcga"));
  EXPECT_FALSE(connection.TableExists("nessuna"));
  const std::vector<std::string> columns = OnServer() ? std::vector<std::string>{"idx", "testo"}
                                                      : std::vector<std::string>{"testo"};
  EXPECT_EQ(connection.ColumnNames("testo"), columns);
  if (OnServer()) {
    EXPECT_THROW(connection.Handle(), DatabaseError);  // a file's own operations: refused, said
  } else {
    EXPECT_TRUE(connection.TableExists("PATTCGA"));
    // Nonzero autocommit means no BEGIN is open; this asks SQLite itself, beside the connection's
    // own answer above.
    EXPECT_TRUE(sqlite3_get_autocommit(connection.Handle().getHandle()));
  }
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
  // Catches a file left under any other name too, which the check on the path alone would miss.
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(ConnectionTest, MissingFolderIsAnErrorAndNothingIsCreated) {
  const std::string missing = (Folder() / "manca" / "datigenerali.sdb").string();
  // The braces matter: as a statement, Connection(missing) would declare a variable called missing
  // instead of opening that path.
  EXPECT_THROW(Connection{missing}, DatabaseError);
  EXPECT_FALSE(std::filesystem::exists(Folder() / "manca"));
}

TEST_F(ConnectionTest, FileThatIsNotADatabaseIsAnError) {
  // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
  // the connection opens the file.
  std::ofstream(DbPath()) << "Questo non \u00e8 un database, \u00e8 un testo qualunque.\n"
                          << std::string(2000, 'x');
  try {
    // SQLite reads the header only at the first access, not on opening, so the constructor has to
    // read from the file to fail here.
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
  // Leaves a file of zero bytes, which SQLite takes for a database with no tables. The connection
  // therefore opens, and the error comes only from the table's Open.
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
  // The inner quote is doubled and the whole is wrapped: a"b becomes "a""b", which SQL reads back
  // as one name.
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace pattario::testing
