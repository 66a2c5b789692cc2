#pragma once
// Real SQLite files in a temporary folder for the record-set tests: a database with the
// article schema, rows put in straight through SQLite, and reads straight from the file.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/table.h"
#include "store/articlestore.h"
#include "tests/support/articledb.h"
#include "tests/support/tempdir.h"

namespace pattario::testing {

// EXPECT_TRUE(Contains(message, "part")) with both texts shown on failure.
inline ::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" does not contain \"" << part << "\"";
}

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override { m_db = (m_folder.Path() / "datigenerali.sdb").string(); }

  const std::string& DbPath() const { return m_db; }
  const std::filesystem::path& Folder() const { return m_folder.Path(); }

  void CreateDb(const std::string& extraSql = {}) {
    CreateArticleDb(m_db);
    if (!extraSql.empty()) Exec(extraSql);
  }

  void Exec(const std::string& sql) {
    SQLite::Database db(m_db, SQLite::OPEN_READWRITE);
    db.exec(sql);
  }

  // Adds one article straight into the file; returns its rowid.
  std::int64_t AddArticle(std::optional<int> numArti, const std::string& desArti,
                          const std::string& testoArti = {}) {
    SQLite::Database db(m_db, SQLite::OPEN_READWRITE);
    SQLite::Statement insert(db,
                             "INSERT INTO pattcga (NumArti, DesArti, TestoArti) VALUES (?, ?, ?)");
    if (numArti) insert.bind(1, *numArti);
    insert.bind(2, desArti);
    insert.bind(3, testoArti);
    insert.exec();
    return db.getLastInsertRowid();
  }

  // One value straight from the file; nullopt for SQL NULL or a missing row.
  std::optional<std::string> Stored(std::int64_t rowId, const std::string& column) {
    SQLite::Database db(m_db, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT " + column + " FROM pattcga WHERE rowid = ?");
    query.bind(1, rowId);
    if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
    return query.getColumn(0).getString();
  }

  int StoredCount(const std::string& where = "1") {
    SQLite::Database db(m_db, SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM pattcga WHERE " + where).getInt();
  }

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

 private:
  TempDir m_folder{"data"};
  std::string m_db;
};

}  // namespace pattario::testing
