#pragma once
// Field: one column of a record set, read and written through the record set's current
// record. A field object lives as long as its Table.
//
// Reading never fails on what a foreign program may have stored: a column's value is read
// as the value it spells, whatever SQLite storage class holds it — "12" stored as text in
// an integer column reads as 12, a boolean stored as 't' or 'false' reads as True/False, a
// blank text in an integer column reads as null. Only AsInteger()/AsBoolean() of a value
// that spells no such thing throw (a DatabaseError with the value and the field named).
//
// Writing is allowed only while the record set is in edit or insert state (otherwise a
// DatabaseError). A text written into an integer field must be a decimal integer of the
// 32-bit range (blanks around it allowed, empty text = null); anything else is refused with
// a DatabaseError naming the field, and the field and the record keep what they had.
#include <cstdint>
#include <string>

#include "platform/data/value.h"

namespace pattario {

class Table;

enum TFieldType { ftInteger, ftWideString, ftWideMemo, ftBoolean, ftMemo };

// The declaration of a persistent field (name, type, size, width).
struct FieldDef {
  std::string name;
  TFieldType type = ftWideString;
  int size = 0;           // characters, for ftWideString; 0 otherwise (unbounded)
  int displayWidth = 10;  // characters
};

inline bool IsLongText(TFieldType type) { return type == ftWideMemo || type == ftMemo; }
inline bool IsText(TFieldType type) { return type == ftWideString || IsLongText(type); }

class Field {
 public:
  Field(Table& table, FieldDef def, int index);
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  const std::string& FieldName() const { return m_def.name; }
  TFieldType DataType() const { return m_def.type; }
  int Size() const { return m_def.size; }
  int DisplayWidth() const { return m_def.displayWidth; }
  int Index() const { return m_index; }
  Table& DataSet() const { return *m_table; }

  // Values of the current record (the pending value in edit or insert state). With no
  // current record (closed or empty table) every field reads as null.
  bool IsNull() const;
  // Null: empty text. Integers: decimal text. Booleans: "True" or "False". Long texts whole.
  std::string AsString() const;
  // What a bound control shows: the same as AsString().
  std::string DisplayText() const { return AsString(); }
  // Null reads as 0 (false); a value that spells no 32-bit integer (boolean) throws.
  std::int32_t AsInteger() const;
  bool AsBoolean() const;
  // The stored value as it is (for tools and tests).
  const Value& AsValue() const;

  void SetAsString(const std::string& text);
  void SetAsInteger(std::int32_t value);
  void SetAsBoolean(bool value);
  void Clear();  // sets null

 private:
  std::string Unreadable(const Value& value, const std::string& expected) const;

  Table* m_table;
  FieldDef m_def;
  int m_index;
};

}  // namespace pattario
