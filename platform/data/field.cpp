/*
 * Converts between the values a table holds for its current record and the string, integer and
 * boolean forms that callers use. A field stores no value of its own: reads fetch it from the
 * table by column index, while writes first check that the table is writable, convert by the
 * declared type and hand the result to SetFieldValue. A refused text throws before SetFieldValue,
 * which leaves the pending value as it was.
 */
#include "platform/data/field.h"

#include <limits>
#include <string_view>

#include "platform/data/databaseerror.h"
#include "platform/data/table.h"
#include "platform/text/quoted.h"

namespace pattario {

namespace {

// The test is made in 64 bits, before the value is narrowed or stored, so no digits are lost
// unnoticed.
bool InInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

bool IsNumeric(TFieldType type) { return type == ftInteger || type == ftBoolean; }

}  // namespace

Field::Field(Table& table, FieldDef def, int index)
    : m_table(&table), m_def(std::move(def)), m_index(index) {}

const Value& Field::AsValue() const { return m_table->FieldValue(m_index); }

bool Field::IsNull() const {
  const Value& value = AsValue();
  // In a numeric or boolean column a blank text spells nothing either.
  if (IsNumeric(m_def.type)) return ReadNumeric(value).kind == NumericReading::Null;
  return std::holds_alternative<std::monostate>(value);
}

std::string Field::AsString() const {
  const Value& value = AsValue();
  switch (m_def.type) {
    case ftInteger: {
      NumericReading reading = ReadNumeric(value);
      if (reading.kind == NumericReading::Null) return {};
      if (reading.kind == NumericReading::Integer) return std::to_string(reading.integer);
      // A value that spells no integer is still shown: a real is formatted from the number that
      // was read, anything else from the stored value as it stands.
      return RawText(reading.kind == NumericReading::Number ? Value(reading.real) : value);
    }
    case ftBoolean: {
      if (auto truth = ReadBoolean(value)) return *truth ? "True" : "False";
      // Not readable as a boolean: a blank gives empty text, anything else its raw text, so a
      // foreign value stays visible.
      return ReadNumeric(value).kind == NumericReading::Null ? std::string() : RawText(value);
    }
    default:
      return RawText(value);
  }
}

std::int32_t Field::AsInteger() const {
  const Value& value = AsValue();
  if (m_def.type == ftBoolean) {
    // A boolean column tries the logical reading first, so a stored 't' gives 1; a value that
    // spells no boolean falls through to the numeric reading.
    if (auto truth = ReadBoolean(value)) return *truth ? 1 : 0;
  }
  NumericReading reading = ReadNumeric(value);
  if (reading.kind == NumericReading::Null) return 0;
  if (reading.kind == NumericReading::Integer && InInt32(reading.integer))
    return static_cast<std::int32_t>(reading.integer);
  // Two causes, two messages: 3000000000 is an integer beyond 32 bits and gets the range text,
  // while 3.5 gets the plain one.
  const char* expected = reading.kind == NumericReading::Integer
                             ? "un numero intero a 32 bit (da -2147483648 a 2147483647)"
                             : "un numero intero";
  throw DatabaseError(m_table->NameRecord(Unreadable(value, expected)));
}

bool Field::AsBoolean() const {
  const Value& value = AsValue();
  if (auto truth = ReadBoolean(value)) return *truth;
  if (ReadNumeric(value).kind == NumericReading::Null) return false;
  throw DatabaseError(m_table->NameRecord(Unreadable(value, "un valore logico (True o False)")));
}

// "il valore «3.5» del campo «NumArti» non è un numero intero"; a blob by its size.
std::string Field::Unreadable(const Value& value, const std::string& expected) const {
  if (std::holds_alternative<Blob>(value))
    return "il campo " + Quoted(m_def.name) + " contiene " + DescribeValue(value) + ", non " +
           expected;
  return DescribeValue(value) + " del campo " + Quoted(m_def.name) + " non \u00e8 " + expected;
}

void Field::SetAsString(const std::string& text) {
  m_table->CheckWritable(*this);
  std::string_view trimmed = TrimBlanks(text);
  switch (m_def.type) {
    case ftInteger: {
      if (trimmed.empty()) return m_table->SetFieldValue(m_index, std::monostate());
      // Syntax is tested apart from range so that the message fits the mistake: abc fails here,
      // while 2147483648 passes and is refused below by InInt32.
      if (!IsIntegerSyntax(trimmed))
        throw DatabaseError(Quoted(text) + " non \u00e8 un numero intero valido per il campo " +
                            Quoted(m_def.name));
      auto integer = ParseInteger(trimmed);
      if (!integer || !InInt32(*integer))
        throw DatabaseError(Quoted(text) +
                            " \u00e8 fuori dall'intervallo dei numeri interi a 32 bit "
                            "(da -2147483648 a 2147483647) per il campo " +
                            Quoted(m_def.name));
      return m_table->SetFieldValue(m_index, *integer);
    }
    case ftBoolean: {
      if (trimmed.empty()) return m_table->SetFieldValue(m_index, std::monostate());
      auto truth = ParseBoolean(trimmed);
      if (!truth)
        throw DatabaseError(Quoted(text) +
                            " non \u00e8 un valore logico valido (True o False) per il campo " +
                            Quoted(m_def.name));
      // Stored as 1 or 0, the same form SetAsBoolean writes, whichever spelling was typed.
      return m_table->SetFieldValue(m_index, std::int64_t{*truth ? 1 : 0});
    }
    default:
      // Text is handed over untrimmed, and an empty text is not turned into null as it is for the
      // numeric types.
      return m_table->SetFieldValue(m_index, text);
  }
}

void Field::SetAsInteger(std::int32_t value) {
  m_table->CheckWritable(*this);
  if (IsNumeric(m_def.type)) return m_table->SetFieldValue(m_index, std::int64_t{value});
  m_table->SetFieldValue(m_index, std::to_string(value));
}

void Field::SetAsBoolean(bool value) {
  m_table->CheckWritable(*this);
  if (IsNumeric(m_def.type)) return m_table->SetFieldValue(m_index, std::int64_t{value ? 1 : 0});
  // A text field gets the same words that AsString shows for a boolean field.
  m_table->SetFieldValue(m_index, std::string(value ? "True" : "False"));
}

void Field::Clear() {
  m_table->CheckWritable(*this);
  m_table->SetFieldValue(m_index, std::monostate());
}

}  // namespace pattario
