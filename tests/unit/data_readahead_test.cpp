// The reading ahead under the program's connections: another program's writes between two
// reads, in either journal mode, are always seen, and what one transaction read stays.

#include "platform/data/readahead.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/support/tempdir.h"

namespace pattario::testing {
namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

Db OpenDb(const std::string& path, const char* vfs) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
  Db owned(db);
  if (rc != SQLITE_OK) throw std::runtime_error("open: " + std::string(sqlite3_errstr(rc)));
  sqlite3_busy_timeout(db, 5000);
  return owned;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(sql + ": " + message);
  }
}

// Every row's short columns, which lie after a 2 KB text (in the row's overflow page), in order.
std::string Rows(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id, n, title FROM rows ORDER BY id", -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  std::string all;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    all += std::to_string(sqlite3_column_int64(statement, 0)) + ':' +
           std::to_string(sqlite3_column_int64(statement, 1)) + ':';
    if (const unsigned char* title = sqlite3_column_text(statement, 2)) all += reinterpret_cast<const char*>(title);
    all += '\n';
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  return all;
}

// `count` rows whose short columns lie after a 2 KB text; a table of 100 rows of 3 KB.
std::string RowsSql(int count) {
  return "CREATE TABLE rows (id INTEGER PRIMARY KEY, text TEXT, n INTEGER, title TEXT);"
         "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
         std::to_string(count) + ") INSERT INTO rows SELECT i, printf('%.*c', 2100, 'x'), i, 'titolo ' || i FROM k;";
}
std::string FillerSql(const std::string& table) {
  return "CREATE TABLE " + table + " (text TEXT);"
         "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 100) "
         "INSERT INTO " + table + " SELECT printf('%.*c', 3000, 'f') FROM k;";
}

class ReadAheadFile : public ::testing::Test {
 protected:
  // Another program makes the file in journal mode `mode` with `sql`; the reader opens it
  // through the read-ahead.
  void MakeFile(const std::string& mode, const std::string& sql) {
    other = OpenDb(path, nullptr);
    Exec(other.get(), "PRAGMA journal_mode = " + mode);
    Exec(other.get(), sql);
    reader = OpenDb(path, ReadAheadVfsName());
  }

  TempDir folder{"readahead"};
  const std::string path = (folder.Path() / "rows.sdb").string();
  Db other;
  Db reader;
};

class ReadAheadTest : public ReadAheadFile, public ::testing::WithParamInterface<const char*> {};

// Rounds of another program's changes (updates, deletes, inserts, texts grown and shrunk, a
// checkpoint now and then) and of the reader's own, each followed by a full read through the
// read-ahead: it always equals the writer's.
TEST_P(ReadAheadTest, ReadsAfterAnotherProgramsWritesSeeThem) {
  ASSERT_NE(ReadAheadVfsName(), nullptr);
  MakeFile(GetParam(), RowsSql(2000));
  ASSERT_EQ(Rows(reader.get()), Rows(other.get()));

  std::mt19937 random(20261218);
  const auto pick = [&](int below) { return std::uniform_int_distribution<int>(1, below)(random); };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    sqlite3* writer = pick(4) == 1 ? reader.get() : other.get();
    Exec(writer, "BEGIN");
    for (int change = pick(30); change > 0; --change) {
      const std::string row = std::to_string(pick(2400));
      switch (pick(4)) {
        case 1:
          Exec(writer, "UPDATE rows SET n = n + 1, title = 'cambiato " + std::to_string(round) + "' WHERE id = " + row);
          break;
        case 2:
          Exec(writer, "DELETE FROM rows WHERE id = " + row);
          break;
        case 3:
          Exec(writer, "INSERT OR REPLACE INTO rows VALUES (" + row + ", printf('%.*c', " +
                           std::to_string(pick(6000)) + ", 'y'), " + row + ", 'nuovo')");
          break;
        default:
          Exec(writer, "UPDATE rows SET text = printf('%.*c', " + std::to_string(pick(5000)) + ", 'z') WHERE id = " + row);
          break;
      }
    }
    Exec(writer, "COMMIT");
    if (std::string(GetParam()) == "wal" && pick(5) == 1) Exec(other.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_EQ(Rows(reader.get()), Rows(other.get()));
  }
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader.get(), "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
}

// The text the query (with one parameter, the row) finds.
std::string Lookup(sqlite3* db, const char* sql, int id) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_bind_int(statement, 1, id);
  std::string text = sqlite3_step(statement) == SQLITE_ROW
                         ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                         : "(nessuna riga)";
  sqlite3_finalize(statement);
  return text;
}

std::string Title(sqlite3* db, int id) { return Lookup(db, "SELECT title FROM rows WHERE id = ?", id); }
std::string FillerText(sqlite3* db, int id) {
  return Lookup(db, "SELECT substr(text, 1, 5) FROM filler WHERE rowid = ?", id);
}

// Rows looked up at the start and at the end of the file after a scan (which leaves the end of
// the file read ahead), another program changes them in the file, and the next look-ups read
// them again rather than the pages held from before.
TEST_P(ReadAheadTest, ALookUpAfterAnotherProgramsWriteSeesIt) {
  // The tail makes the rows' last pages not the file's; all of it goes into the file itself.
  MakeFile(GetParam(), FillerSql("filler") + RowsSql(2000) + FillerSql("tail") + "PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_EQ(Title(reader.get(), 1995), "titolo 1995");
  ASSERT_EQ(FillerText(reader.get(), 3), "fffff");
  Rows(reader.get());  // a scan: what it read ahead last is the end of the file
  Exec(other.get(), "UPDATE rows SET title = 'dopo' WHERE id > 1980; UPDATE filler SET text = 'nuovo' WHERE rowid < 6");
  if (std::string(GetParam()) == "wal") Exec(other.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
  EXPECT_EQ(FillerText(reader.get(), 3), "nuovo");
  EXPECT_EQ(Title(reader.get(), 1995), "dopo");
  EXPECT_EQ(Title(reader.get(), 2000), "dopo");
}

// Within one read transaction the reader keeps the rows it began with while another program
// commits (WAL lets it), and sees the new ones once it ends.
TEST_F(ReadAheadFile, AWalTransactionKeepsWhatItBeganWith) {
  MakeFile("wal", RowsSql(500));
  Exec(reader.get(), "BEGIN");
  const std::string before = Rows(reader.get());
  Exec(other.get(), "UPDATE rows SET title = 'dopo' WHERE id % 7 = 0; PRAGMA wal_checkpoint(PASSIVE)");
  EXPECT_EQ(Rows(reader.get()), before);
  Exec(reader.get(), "COMMIT");
  EXPECT_EQ(Rows(reader.get()), Rows(other.get()));
  EXPECT_NE(Rows(reader.get()), before);
}

INSTANTIATE_TEST_SUITE_P(JournalModes, ReadAheadTest, ::testing::Values("wal", "delete"),
                         [](const ::testing::TestParamInfo<const char*>& mode) { return std::string(mode.param); });

}  // namespace
}  // namespace pattario::testing
