#pragma once
// Cell values and what they spell: the conversions shared by fields and the record order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pattario {

// A cell stored as a blob: its bytes, which read as the text they spell, as SQLite's own
// conversions do; kept apart so that messages can say it is binary data.
struct Blob {
  std::string bytes;
  bool operator==(const Blob&) const = default;
};

// One cell as SQLite stored it: null, integer, real, text or blob.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// The text bytes of a text or blob cell; nullptr for the others.
inline const std::string* TextBytes(const Value& value) {
  if (auto* text = std::get_if<std::string>(&value)) return text;
  if (auto* blob = std::get_if<Blob>(&value)) return &blob->bytes;
  return nullptr;
}

// What a cell of a numeric column spells: nothing (null or blank text), an integer (also
// "12" or 12.0), another number (12.5, "1e3"), or text that is no number.
struct NumericReading {
  enum Kind { Null, Integer, Number, Text } kind = Null;
  std::int64_t integer = 0;
  double real = 0;
};
NumericReading ReadNumeric(const Value& value);

// True/False spelled by a cell: a number (non-zero is true) or a word such as t, true, 1,
// f, false, 0 (any case); nullopt for null and for anything else.
std::optional<bool> ReadBoolean(const Value& value);

// The cell as text: numbers in a locale-independent shortest form, text as it is.
std::string RawText(const Value& value);
// The cell as a message shows it: «text» or «number», or "un dato binario di N byte".
std::string DescribeValue(const Value& value);

std::string_view TrimBlanks(std::string_view text);
// A decimal integer: optional sign, digits only, nothing around (no blanks).
bool IsIntegerSyntax(std::string_view text);
std::optional<std::int64_t> ParseInteger(std::string_view text);
std::optional<bool> ParseBoolean(std::string_view text);

}  // namespace pattario
