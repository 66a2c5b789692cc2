#pragma once
// Article database files for tests and benchmarks: the program's own schema, read from
// data/schema.sql, and articles inserted with bound parameters.
#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace pattario::testing {

// One article; texts left out are stored empty, numbers left out as NULL.
struct ArticleRow {
  std::optional<int> NumArti;
  std::string DesArti;
  std::string TestoArti;
  std::string testomemo;
  std::optional<int> NumCap;
  std::string DesCap;
};

// The statements of data/schema.sql, the file the program's database is made from.
inline const std::string& ArticleSchema() {
  static const std::string schema = [] {
    std::string text = ReadFile(PATTARIO_SCHEMA);
    if (text.empty()) throw std::runtime_error("cannot read the schema " PATTARIO_SCHEMA);
    return text;
  }();
  return schema;
}

// Adds articles one by one through one prepared statement, all in one transaction, for
// databases too large to hold their rows in memory first.
class ArticleInserter {
 public:
  explicit ArticleInserter(SQLite::Database& db)
      : m_together(db),
        m_insert(db,
                 "INSERT INTO pattcga (NumArti, DesArti, TestoArti, testomemo, NumCap, DesCap)"
                 " VALUES (?, ?, ?, ?, ?, ?)") {}

  void Add(const ArticleRow& row) {
    m_insert.reset();
    m_insert.clearBindings();
    if (row.NumArti) m_insert.bind(1, *row.NumArti);
    m_insert.bind(2, row.DesArti);
    m_insert.bind(3, row.TestoArti);
    m_insert.bind(4, row.testomemo);
    if (row.NumCap) m_insert.bind(5, *row.NumCap);
    m_insert.bind(6, row.DesCap);
    m_insert.exec();
  }

  // Without it the rows are rolled back when the inserter goes.
  void Commit() { m_together.commit(); }

 private:
  SQLite::Transaction m_together;
  SQLite::Statement m_insert;
};

inline void InsertArticles(SQLite::Database& db, const std::vector<ArticleRow>& rows) {
  ArticleInserter inserter(db);
  for (const ArticleRow& row : rows) inserter.Add(row);
  inserter.Commit();
}

// Creates the database file with the schema and the articles; the file must not hold tables yet.
inline void CreateArticleDb(const std::string& path, const std::vector<ArticleRow>& rows = {}) {
  SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(ArticleSchema());
  InsertArticles(db, rows);
}

// A database "datigenerali.sdb" in a folder of its own, removed with it.
class TempArticleDb {
 public:
  explicit TempArticleDb(const std::vector<ArticleRow>& rows = {})
      : m_dir("articles"), m_path(m_dir.File("datigenerali.sdb")) {
    CreateArticleDb(m_path, rows);
  }

  const std::string& Path() const { return m_path; }
  const std::filesystem::path& Dir() const { return m_dir.Path(); }

  // Reads one column of the row with the given article number, straight from the file.
  std::optional<std::string> Column(int numArti, const std::string& column) const {
    SQLite::Database db(m_path, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT " + column + " FROM pattcga WHERE NumArti = ?");
    query.bind(1, numArti);
    if (!query.executeStep()) return std::nullopt;
    if (query.getColumn(0).isNull()) return std::string();
    return query.getColumn(0).getString();
  }

  int Count(const std::string& where = "1") const {
    SQLite::Database db(m_path, SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT count(*) FROM pattcga WHERE " + where).getInt();
  }

  void Exec(const std::string& sql) const {
    SQLite::Database db(m_path, SQLite::OPEN_READWRITE);
    db.exec(sql);
  }

 private:
  TempDir m_dir;
  std::string m_path;
};

}  // namespace pattario::testing
