#pragma once
// The one exception type of the record-set layer: a clear Italian message for the user, and
// the code of the engine that reported the failure: SQLite's result code, or PostgreSQL's
// SQLSTATE.
#include <stdexcept>
#include <string>

namespace pattario {

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message, int sqliteCode = 0)
      : std::runtime_error(message), m_code(sqliteCode) {}
  DatabaseError(const std::string& message, std::string sqlState)
      : std::runtime_error(message), m_code(0), m_sqlState(std::move(sqlState)) {}

  // SQLite's extended result code (e.g. SQLITE_BUSY, SQLITE_CONSTRAINT_TRIGGER), 0 when the
  // failure was found by the record-set layer itself (a bad value, a missing table...) or by
  // a PostgreSQL server.
  int Code() const noexcept { return m_code; }
  // PostgreSQL's five-character SQLSTATE ("23505", "08006"); empty for SQLite and for a
  // failure libpq found before any server answered.
  const std::string& SqlState() const noexcept { return m_sqlState; }

 private:
  int m_code;
  std::string m_sqlState;
};

}  // namespace pattario
