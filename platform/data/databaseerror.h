#pragma once
// The one exception type of the record-set layer: a clear Italian message for the user,
// and the SQLite result code when SQLite reported the failure.
#include <stdexcept>
#include <string>

namespace pattario {

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message, int sqliteCode = 0)
      : std::runtime_error(message), m_code(sqliteCode) {}

  // SQLite's extended result code (e.g. SQLITE_BUSY, SQLITE_CONSTRAINT_TRIGGER), 0 when the
  // failure was found by the record-set layer itself (a bad value, a missing table...).
  int Code() const noexcept { return m_code; }

 private:
  int m_code;
};

}  // namespace pattario
