#pragma once
// A real article database in a temporary folder, for tests.
#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pattario::testing {

struct ArticleRow {
  std::optional<int> NumArti;
  std::string DesArti;
  std::string TestoArti;
  std::string testomemo;
  std::optional<int> NumCap;
  std::string DesCap;
};

class TempArticleDb {
 public:
  explicit TempArticleDb(const std::vector<ArticleRow>& rows = {}) {
    char pattern[] = "/tmp/pattario-test-XXXXXX";
    m_dir = mkdtemp(pattern);
    m_path = (m_dir / "datigenerali.sdb").string();
    SQLite::Database db(m_path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        "CREATE TABLE pattcga (idx INTEGER PRIMARY KEY, NumArti INTEGER, DesArti VARCHAR(510),"
        " abile VARCHAR(510), TestoArti TEXT, usato BOOLEAN, NumCap INTEGER,"
        " DesCap VARCHAR(510), testomemo TEXT);"
        "CREATE TABLE testo (testo TEXT);");
    SQLite::Transaction rowsTogether(db);
    for (const ArticleRow& row : rows) Insert(db, row);
    rowsTogether.commit();
  }
  ~TempArticleDb() {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  TempArticleDb(const TempArticleDb&) = delete;
  TempArticleDb& operator=(const TempArticleDb&) = delete;

  const std::string& Path() const { return m_path; }
  const std::filesystem::path& Dir() const { return m_dir; }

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
  static void Insert(SQLite::Database& db, const ArticleRow& row) {
    SQLite::Statement insert(db,
                             "INSERT INTO pattcga (NumArti, DesArti, TestoArti, testomemo, NumCap,"
                             " DesCap) VALUES (?, ?, ?, ?, ?, ?)");
    if (row.NumArti) insert.bind(1, *row.NumArti);
    insert.bind(2, row.DesArti);
    insert.bind(3, row.TestoArti);
    insert.bind(4, row.testomemo);
    if (row.NumCap) insert.bind(5, *row.NumCap);
    insert.bind(6, row.DesCap);
    insert.exec();
  }

  std::filesystem::path m_dir;
  std::string m_path;
};

}  // namespace pattario::testing
