#pragma once
// PgSession: the PostgreSQL side of Connection, over plain libpq (the only files that call
// libpq are this one's source and nothing else).
//
// - Connects with a libpq URI (postgresql://host/dbname); user and password come from the URI,
//   ~/.pgpass or the environment, as libpq reads them: the program stores none. The client
//   encoding is UTF-8, always; a database whose own encoding is not UTF-8 is refused.
// - Statements are prepared once per session and kept by their text; parameters travel as text
//   (the server gives them the type of what they meet). A text holding a NUL byte is refused:
//   libpq would cut it there.
// - No transaction is begun: every statement commits on its own, as on SQLite.
// - A session the server dropped (stopped, restarted, network) is connected again before the
//   next statement; the statement that met the drop fails, nothing is sent twice.
// - Every failure is a PgFailure: the server's SQLSTATE and message, and whether the session
//   was lost. Connection::Checked turns it into a DatabaseError in Italian (ExplainPgFailure).
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/statement.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace pattario {

class PgFailure : public std::runtime_error {
 public:
  PgFailure(const std::string& message, std::string sqlState, bool sessionLost)
      : std::runtime_error(message), m_sqlState(std::move(sqlState)), m_sessionLost(sessionLost) {}
  // Empty when libpq found the failure before the server answered.
  const std::string& SqlState() const noexcept { return m_sqlState; }
  bool SessionLost() const noexcept { return m_sessionLost; }

 private:
  std::string m_sqlState;
  bool m_sessionLost;
};

class PgSession {
 public:
  // lockTimeoutMs: how long a statement waits for a lock another session holds.
  PgSession(const std::string& uri, int lockTimeoutMs);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  std::unique_ptr<Statement> Prepare(const std::string& sql);
  // Statements without parameters, several separated by semicolons (schema, BEGIN, COMMIT).
  void Execute(const std::string& sql);
  // Ends a transaction a failed statement left open (only Execute begins one).
  void EndLeftoverTransaction();
  bool InTransaction() const;
  // A setting the server reported at connection (server_encoding, server_version).
  std::string ServerSetting(const std::string& name) const;
  // While off, a lost session fails at once instead of being connected again (a connection
  // to a host that does not answer may take its timeout): for checks no one asked for.
  void AllowReconnect(bool allow) { m_reconnect = allow; }
  bool ReconnectAllowed() const { return m_reconnect; }
  // Changes with every reconnection: a new session knows no earlier prepared statement and
  // no setting of the old one.
  std::uint64_t Generation() const { return m_generation; }

  // Notices other sessions send on `channel` (NOTIFY) reach this one; listened to again after
  // every reconnection.
  void Listen(const std::string& channel);
  // The session's socket, readable when the server sent something; -1 while there is no
  // session (the next statement connects again, and the socket may change).
  int Socket() const;
  // Reads what the server sent, without waiting: true when another session's notice came, or
  // when the session was connected again since the last call (the notices of the gap are lost).
  // This session's own notices do not count.
  bool TakeNotices();

  // Runs a statement prepared once by its text (with $n marks); values as C strings, null
  // for NULL. The result is the caller's. Reconnects first when the session was lost.
  PGresult* Run(const std::string& sql, int count, const char* const* values);

 private:
  void Connect();
  void AfterConnect();
  void EnsureSession();
  [[noreturn]] void Fail(PGresult* result, const std::string& fallback);

  struct Finish {
    void operator()(PGconn* conn) const;
  };
  std::string m_uri;
  int m_lockTimeoutMs;
  std::unique_ptr<PGconn, Finish> m_conn;
  std::map<std::string, std::string> m_prepared;  // statement text -> its name on the server
  std::uint64_t m_statementsMade = 0;              // names are never used twice in a session
  std::uint64_t m_generation = 0;
  bool m_reconnect = true;
  std::vector<std::string> m_channels;          // listened to
  std::uint64_t m_noticesGeneration = 0;         // the session TakeNotices last read
};

// The statement with its ? marks (outside quotes) numbered as PostgreSQL wants them: $1, $2...
std::string NumberedParameters(const std::string& sql);

}  // namespace pattario
