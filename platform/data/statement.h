#pragma once
// Statement: one SQL statement of the record-set layer, prepared on the connection's backend
// (SQLite or PostgreSQL). Its text marks parameters with ?, numbered from 1 in order; the
// PostgreSQL side turns them into $1, $2... A failure throws what Connection::Checked turns
// into a DatabaseError: every call goes through Checked.
#include "platform/data/value.h"

namespace pattario {

class Statement {
 public:
  virtual ~Statement() = default;

  // Binds parameter `index` (from 1). Texts and blobs are not copied (long texts may be
  // hundreds of megabytes): the value must stay as it is until the statement has run.
  virtual void Bind(int index, const Value& value) = 0;
  // Runs the statement the first time, then moves to its next row: true while there is one.
  virtual bool Step() = 0;
  // Column `index` (from 0) of the current row, as the engine stored it.
  virtual Value Column(int index) const = 0;
  // Runs a statement that answers no rows; the number of rows it changed.
  virtual int Execute() = 0;
  // Ends the run (and any read it keeps open) and makes the statement ready to run again;
  // the bindings stay.
  virtual void Reset() = 0;
};

}  // namespace pattario
