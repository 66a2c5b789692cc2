#pragma once
// The record-set tests on both backends: a real SQLite file in a temporary folder, or a
// database of its own on the tests' private PostgreSQL server, with the article schema of each
// (data/schema.sql, data/schema-postgresql.sql). Rows are put in and read straight through
// SQLite or libpq, beside the program's own connection. DataTest is on a SQLite file; a test
// written with TEST_P on a fixture derived from OnEitherBackend runs on both
// (INSTANTIATE_ON_BOTH_BACKENDS), and a fixture of those that tests what one engine alone does
// (SQLite's locks and file modes) is instantiated on that one (INSTANTIATE_ON_SQLITE).
//
// The helpers' SQL is the part both engines read alike: unquoted names (a server keeps them in
// small letters, and SQL reaches them in any case), idx as the row's key (on SQLite an alias of
// the rowid).
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"
#include "tests/support/files.h"
#include "tests/support/pgserver.h"
#include "tests/support/tempdir.h"

namespace pattario::testing {

// EXPECT_TRUE(Contains(message, "part")) with both texts shown on failure.
inline ::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" does not contain \"" << part << "\"";
}

class DataTest : public ::testing::Test {
 protected:
  virtual Backend Kind() const { return Backend::Sqlite; }

  void SetUp() override {
    if (OnServer()) {
      m_server = std::make_unique<PgDatabase>();
      m_db = m_server->Uri();
    } else {
      m_db = (m_folder.Path() / "datigenerali.sdb").string();
    }
  }

  bool OnServer() const { return Kind() == Backend::PostgreSql; }
  // What Connection opens: the file's path, or the server database's URI.
  const std::string& Database() const { return m_db; }
  // The SQLite file's path (a fixture instantiated on SQLite only).
  const std::string& DbPath() const { return m_db; }
  const std::filesystem::path& Folder() const { return m_folder.Path(); }

  void CreateDb(const std::string& extraSql = {}) {
    if (OnServer())
      Client().Exec(ServerArticleSchema());
    else
      CreateArticleDb(m_db);
    if (!extraSql.empty()) Exec(extraSql);
  }

  void Exec(const std::string& sql) {
    if (OnServer()) return Client().Exec(sql);
    SQLite::Database db(m_db, SQLite::OPEN_READWRITE);
    db.exec(sql);
  }

  // Adds one article straight into the database; returns its idx.
  std::int64_t AddArticle(std::optional<int> numArti, const std::string& desArti,
                          const std::string& testoArti = {}) {
    const std::string insert = "INSERT INTO pattcga (NumArti, DesArti, TestoArti) VALUES ";
    if (OnServer())
      return std::stoll(*Client().Value(insert + "($1, $2, $3) RETURNING idx",
                                        {numArti ? std::optional(std::to_string(*numArti)) : std::nullopt,
                                         desArti, testoArti}));
    SQLite::Database db(m_db, SQLite::OPEN_READWRITE);
    SQLite::Statement statement(db, insert + "(?, ?, ?)");
    if (numArti) statement.bind(1, *numArti);
    statement.bind(2, desArti);
    statement.bind(3, testoArti);
    statement.exec();
    return db.getLastInsertRowid();
  }

  // One value straight from the database, as text; nullopt for NULL or a missing row.
  std::optional<std::string> Stored(std::int64_t rowId, const std::string& column) {
    const std::string select = "SELECT " + column + " FROM pattcga WHERE idx = ";
    if (OnServer()) {
      const auto rows = Client().Query(select + "$1", {std::to_string(rowId)});
      return rows.empty() ? std::nullopt : rows.front().front();
    }
    SQLite::Database db(m_db, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, select + "?");
    query.bind(1, rowId);
    if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
    return query.getColumn(0).getString();
  }

  int StoredCount(const std::string& where = "true") {
    const std::string sql = "SELECT count(*) FROM pattcga WHERE " + where;
    if (OnServer()) return std::stoi(*Client().Value(sql));
    SQLite::Database db(m_db, SQLite::OPEN_READONLY);
    return db.execAndGet(sql).getInt();
  }

  // Whether anything was committed to the database since it was made, as another program sees
  // it: SQLite's data_version on a connection of its own, the server's write counter.
  class WriteWatch {
   public:
    explicit WriteWatch(DataTest& test) : m_test(test) {
      if (!test.OnServer()) m_observer = std::make_unique<SQLite::Database>(test.m_db, SQLite::OPEN_READONLY);
      m_start = Now();
    }
    bool SawWrites() { return Now() != m_start; }

   private:
    std::int64_t Now() {
      if (m_observer) return m_observer->execAndGet("PRAGMA data_version").getInt64();
      return std::stoll(*m_test.Client().Value("SELECT n FROM pattario_versione"));
    }
    DataTest& m_test;
    std::unique_ptr<SQLite::Database> m_observer;
    std::int64_t m_start = 0;
  };

  // The article numbers of the record set from First to the end, as text (empty for null).
  static std::vector<std::string> Walk(Table& table) {
    std::vector<std::string> numbers;
    table.First();
    while (!table.Eof()) {
      numbers.push_back(table.FieldByName("NumArti").AsString());
      table.Next();
    }
    return numbers;
  }

  // A record set over pattcga as the store declares it.
  std::unique_ptr<Table> OpenArticles(Connection& connection) {
    auto table = std::make_unique<Table>(connection, "pattcga", ArticleFieldDefs(), "NumArti");
    table->Open();
    return table;
  }

  // A session of the tests' own on the server database.
  PgClient Client() const { return PgClient(m_db); }

 private:
  TempDir m_folder{"data"};
  std::unique_ptr<PgDatabase> m_server;
  std::string m_db;
};

// The same tests on a SQLite file and on a PostgreSQL server.
class OnEitherBackend : public DataTest, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend Kind() const override { return GetParam(); }
};

}  // namespace pattario::testing
