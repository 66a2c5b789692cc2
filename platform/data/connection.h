#pragma once
// Connection: the program's one link to the article database (ZConnection1): a SQLite 3 file,
// or a database on a PostgreSQL server named by a libpq URI (postgresql://host/dbname).
//
// A SQLite file:
// - Opens an EXISTING file for reading and writing. It never creates one: a missing file is an
//   error and no empty file is left behind (SQLite alone would create an empty one). A file that
//   is not a SQLite 3 database fails here too.
// - Sets the encoding pragma to UTF-8 (no effect on an existing file); text is UTF-8 both ways.
// - Waits up to BusyTimeoutMs() for a file locked by another program before failing.
// - A file that the process may only read opens all the same (SQLite falls back to read-only);
//   the first post or delete then fails with a message and nothing is lost (see Table).
// A PostgreSQL database (PgSession, plain libpq):
// - User and password come from the URI, ~/.pgpass or the environment as libpq reads them;
//   the program stores none, and messages show the URI without its password.
// - Texts are UTF-8 both ways; a database of another encoding is refused. A statement waits
//   up to BusyTimeoutMs() for a row another session holds.
// - A session the server dropped is connected again before the next statement.
// Both:
// - Begins no transaction, ever: every statement the record sets send commits on its own.
// - Every failure is a DatabaseError in Italian whose message names the database.
//
// Where the two speak different SQL, the difference is named once here (RowIdFor, SameAsRead,
// the ? marks that PostgreSQL numbers); everything else is one statement for both.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/databaseerror.h"
#include "platform/data/pgsession.h"
#include "platform/data/statement.h"

namespace pattario {

enum class Backend { Sqlite, PostgreSql };

// True for a libpq connection URI (postgresql://..., postgres://...): a database on a server,
// not a file.
bool IsServerUri(const std::string& database);
// The URI as messages show it: without its password (user:password@, password=...).
std::string UriWithoutPassword(const std::string& uri);

class Connection {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 3000;

  // database: a file's path, or a server's URI (IsServerUri).
  explicit Connection(const std::string& database, int busyTimeoutMs = kDefaultBusyTimeoutMs);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Backend Kind() const { return m_pg ? Backend::PostgreSql : Backend::Sqlite; }
  bool OnServer() const { return Kind() == Backend::PostgreSql; }
  // The full path of the database file (the Database setting), or the server's URI without
  // its password.
  const std::string& Database() const { return m_name; }
  int BusyTimeoutMs() const { return m_busyTimeoutMs; }
  // True when no change can be written (ReadOnlyReason).
  bool ReadOnly() const;
  // Why no change can be written, in Italian ("il file è in sola lettura", "la cartella non
  // consente la scrittura", "il file del database non esiste più", "il server è in sola
  // lettura"); empty when one can.
  std::string ReadOnlyReason() const;
  // Changes when another connection commits to the database, never with this one's own
  // commits. SQLite: its data_version. PostgreSQL: the counter of pattario_versione, which a
  // trigger of every table bumps once per statement that writes, less the bumps of this
  // session's own statements (counted by the same trigger in a setting of the session). When
  // it cannot be read (no counter table), a negative value that no other call answers.
  std::int64_t FileVersion() const;

  // Other connections' writes as news that cost no statement: on a server, the notices of the
  // tables' trigger (pattario-cli init installs it). False on a file, whose FileVersion is
  // cheap to ask, and on a server that cannot be listened to.
  bool ListenForChanges();
  // Readable when news may have come; -1 when there is no session to watch now (it may come
  // back on another socket).
  int ChangesSocket() const;
  // True when another connection wrote since the last call, or the session was connected again.
  bool TakeChangeNews();

  // Who is editing a row, on a server: marks row `key` of `table` as edited here (a session
  // advisory lock, gone with the session) and answers false when another connection marks it.
  // True on a file, and when the mark cannot be taken: the edit goes on, the post's check
  // protects it.
  bool MarkEditing(const std::string& table, std::int64_t key);
  void UnmarkEditing(const std::string& table, std::int64_t key);

  bool TableExists(const std::string& table) const;
  // The table's column names in declaration order; empty when there is no such table.
  std::vector<std::string> ColumnNames(const std::string& table) const;

  // While one lives, a file locked by another program fails at once (SQLITE_BUSY) instead of
  // being waited for: for checks no one asked for, which must not hold the window. On a server
  // reads never wait for a writer, but a lost session fails at once instead of being
  // connected again (a host that does not answer would hold the window for the timeout).
  class NoWait {
   public:
    explicit NoWait(Connection& connection);
    ~NoWait();
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

   private:
    Connection& m_connection;
    bool m_reconnect;
  };

  // A statement on either backend; run it inside Checked.
  std::unique_ptr<Statement> Prepare(const std::string& sql) const;
  // Statements without parameters (a schema, BEGIN, COMMIT); run it inside Checked.
  void Execute(const std::string& sql) const;
  // After a failed statement: ends a transaction it left open, so the next one starts clean.
  void EndLeftoverTransaction() const;
  // A transaction is open (the record sets never leave one).
  bool InTransaction() const;

  // The named differences of the two dialects.
  // The column by which a table's rows are found for update and delete: SQLite's row id (one
  // of its spellings the table leaves free, given the columns), PostgreSQL's key column idx,
  // which a sequence fills (PostgreSQL has no row id). Empty when the table has none.
  std::string RowIdFor(const std::vector<std::string>& columns) const;
  // "column holds the bound value ?", compared as stored (type and bytes), nulls included;
  // text: the column holds text, compared byte for byte whatever the schema's collation.
  std::string SameAsRead(const std::string& quotedColumn, bool text) const;

  // The SQLiteCpp handle, for the record sets of this layer and for tools that work on a file
  // only (online backup, serialising); a DatabaseError on a server.
  SQLite::Database& Handle();
  const SQLite::Database& Handle() const;

  // Builds the DatabaseError for a failed operation: `what` says what was being done
  // (Italian, e.g. "Impossibile salvare il record"), the rest explains the engine's answer.
  DatabaseError Error(const std::string& what, const SQLite::Exception& e) const;
  DatabaseError Error(const std::string& what, const PgFailure& e) const;

  // Runs `work` and returns what it returns; a failure of SQLite or of the server runs
  // `cleanUp` (a statement to reset, a transaction to end), then becomes the DatabaseError
  // that Error(what, e) builds. Every database call of this layer goes through here, so that
  // every failure reads alike.
  template <class Work, class CleanUp = void (*)()>
  decltype(auto) Checked(const std::string& what, Work&& work, CleanUp cleanUp = [] {}) const {
    try {
      return work();
    } catch (const SQLite::Exception& e) {
      cleanUp();
      throw Error(what, e);
    } catch (const PgFailure& e) {
      cleanUp();
      throw Error(what, e);
    }
  }

 private:
  void KeepRollbackJournalOnNetwork(const std::string& path);
  Value AdvisoryLockCall(const char* function, const std::string& table, std::int64_t key);
  std::string m_name;  // the path, or the URI without its password
  int m_busyTimeoutMs;
  std::unique_ptr<SQLite::Database> m_db;  // a file
  std::unique_ptr<PgSession> m_pg;         // a server
  bool m_versionCounter = false;           // the server's database has pattario_versione
  std::set<std::pair<std::string, std::int64_t>> m_marks;  // the editing marks held
  std::uint64_t m_marksGeneration = 0;                      // by this session
};

// A name quoted as an SQL identifier ("NumArti"), doubling embedded quotes.
std::string QuoteIdentifier(const std::string& name);

}  // namespace pattario
