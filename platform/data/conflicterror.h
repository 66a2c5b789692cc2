#pragma once
// A post that found its row changed or deleted by another program since the record set read
// it: nothing was written. It carries the row as the file holds it now, so that the owner of
// the record set can show both versions and let the user choose.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/databaseerror.h"
#include "platform/data/value.h"

namespace pattario {

class ConflictError : public DatabaseError {
 public:
  // stored: the row's values now, by field index; null when the row is gone.
  ConflictError(const std::string& message, std::int64_t rowId,
                std::shared_ptr<const std::vector<Value>> stored, std::vector<int> changedFields)
      : DatabaseError(message),
        m_rowId(rowId),
        m_stored(std::move(stored)),
        m_changedFields(std::move(changedFields)) {}

  std::int64_t RowId() const { return m_rowId; }
  bool RowGone() const { return !m_stored; }
  // The row as stored now, by field index; empty when the row is gone. Shared, so that copies
  // of the error do not copy long texts.
  const std::vector<Value>& Stored() const {
    static const std::vector<Value> none;
    return m_stored ? *m_stored : none;
  }
  // The fields whose stored value differs from the one read (every field when the row is gone).
  const std::vector<int>& ChangedFields() const { return m_changedFields; }

 private:
  std::int64_t m_rowId;
  std::shared_ptr<const std::vector<Value>> m_stored;
  std::vector<int> m_changedFields;
};

}  // namespace pattario
