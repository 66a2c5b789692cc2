#pragma once
// Connection: the program's one link to the SQLite 3 database file (ZConnection1).
//
// - Opens an EXISTING file for reading and writing. It never creates one: a missing file is an
//   error and no empty file is left behind (SQLite alone would create an empty one). A file that
//   is not a SQLite 3 database fails here too.
// - Sets the encoding pragma to UTF-8 (no effect on an existing file); text is UTF-8 both ways.
// - Begins no transaction, ever: every statement the record sets send commits on its own.
// - Waits up to BusyTimeoutMs() for a file locked by another program before failing.
// - Every failure is a DatabaseError whose message names the file.
//
// A file that the process may only read opens all the same (SQLite falls back to read-only);
// the first post or delete then fails with a message and nothing is lost (see Table).
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/databaseerror.h"

namespace pattario {

class Connection {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 3000;

  explicit Connection(const std::string& path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The full path of the database file (the Database setting).
  const std::string& Database() const { return m_path; }
  int BusyTimeoutMs() const { return m_busyTimeoutMs; }
  // True when SQLite could open the file for reading only, or its folder refuses new files
  // (SQLite's journal).
  bool ReadOnly() const;
  // Why no change can be written, in Italian ("il file è in sola lettura", "la cartella non
  // consente la scrittura", "il file del database non esiste più"); empty when one can.
  std::string ReadOnlyReason() const;
  // Changes when another connection commits to the file (SQLite's data_version); when it
  // cannot be read, a negative value that no other call answers.
  std::int64_t FileVersion() const;

  bool TableExists(const std::string& table) const;
  // The table's column names in declaration order; empty when there is no such table.
  std::vector<std::string> ColumnNames(const std::string& table) const;

  // While one lives, a file locked by another program fails at once (SQLITE_BUSY) instead of
  // being waited for: for checks no one asked for, which must not hold the window.
  class NoWait {
   public:
    explicit NoWait(Connection& connection);
    ~NoWait();
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

   private:
    Connection& m_connection;
  };

  // The SQLiteCpp handle, for the record sets of this layer and for tools.
  SQLite::Database& Handle() { return m_db; }

  // Builds the DatabaseError for a failed operation: `what` says what was being done
  // (Italian, e.g. "Impossibile salvare il record"), the rest explains SQLite's answer.
  DatabaseError Error(const std::string& what, const SQLite::Exception& e) const;

  // Runs `work` and returns what it returns; an SQLite failure runs `cleanUp` (a statement to
  // reset, a transaction to end), then becomes the DatabaseError that Error(what, e) builds.
  // Every SQLite call of this layer goes through here, so that every failure reads alike.
  template <class Work, class CleanUp = void (*)()>
  decltype(auto) Checked(const std::string& what, Work&& work, CleanUp cleanUp = [] {}) const {
    try {
      return work();
    } catch (const SQLite::Exception& e) {
      cleanUp();
      throw Error(what, e);
    }
  }

 private:
  std::string m_path;
  int m_busyTimeoutMs;
  SQLite::Database m_db;
};

// A name quoted as an SQL identifier ("NumArti"), doubling embedded quotes.
std::string QuoteIdentifier(const std::string& name);

}  // namespace pattario
