/*
 * Reads a stored cell as a number, a truth value or text, and holds the text parsers those
 * readings rest on. ReadNumeric takes a cell's own type first and parses text only after trimming
 * it, integer syntax before floating point. ReadBoolean tries words, then falls back on
 * ReadNumeric. Text that does not parse comes back as nullopt or as the Text kind, not as an
 * exception.
 */
#include "platform/data/value.h"

#include <charconv>
#include <cmath>

#include "platform/text/quoted.h"

namespace pattario {

namespace {

// Whole numbers that an int64 holds exactly enough to compare and print.
bool IsIntegral(double value) {
  // The bounds sit just inside int64's limit of about 9.223e18, so the casts that follow this
  // check cannot overflow. NaN fails the first comparison and the infinities fail the range.
  return std::trunc(value) == value && value >= -9.2e18 && value <= 9.2e18;
}

std::optional<double> ParseNumber(std::string_view text) {
  // from_chars accepts a leading minus but not a plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, as in "12abc"; isfinite refuses "inf" and "nan",
  // which from_chars accepts.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string FormatNumber(double value) {
  if (IsIntegral(value)) return std::to_string(static_cast<std::int64_t>(value));
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

NumericReading ReadReal(double real) {
  // "1e3" arrives as 1000.0 and becomes Integer 1000, while 12.5 stays a Number with integer 0.
  if (IsIntegral(real)) return {NumericReading::Integer, static_cast<std::int64_t>(real), real};
  return {NumericReading::Number, 0, real};
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  auto begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

bool IsIntegerSyntax(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  // Passing this check guarantees at least one digit, so front() has a character to read.
  if (!IsIntegerSyntax(text)) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 9223372036854775808 is one past the int64 maximum and fails here; ReadNumeric then reads it as
  // a double.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<bool> ParseBoolean(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (std::string_view yes : {"t", "true", "y", "yes", "s", "si", "1", "on", "vero"})
    if (lower == yes) return true;
  for (std::string_view no : {"f", "false", "n", "no", "0", "off", "falso"})
    if (lower == no) return false;
  return std::nullopt;
}

NumericReading ReadNumeric(const Value& value) {
  if (auto* integer = std::get_if<std::int64_t>(&value))
    return {NumericReading::Integer, *integer, static_cast<double>(*integer)};
  if (auto* real = std::get_if<double>(&value)) return ReadReal(*real);
  if (auto* text = TextBytes(value)) {
    std::string_view trimmed = TrimBlanks(*text);
    if (trimmed.empty()) return {};
    // Tried before ParseNumber because a double rounds integers above 2^53: 9007199254740993 would
    // become 9007199254740992.
    if (auto integer = ParseInteger(trimmed))
      return {NumericReading::Integer, *integer, static_cast<double>(*integer)};
    if (auto real = ParseNumber(trimmed)) return ReadReal(*real);
    return {NumericReading::Text, 0, 0};
  }
  return {};
}

std::optional<bool> ReadBoolean(const Value& value) {
  if (auto* text = TextBytes(value)) {
    // An unlisted word is not yet a failure: "2" falls through and is true as a non-zero number.
    if (auto truth = ParseBoolean(TrimBlanks(*text))) return truth;
  }
  NumericReading reading = ReadNumeric(value);
  if (reading.kind == NumericReading::Integer || reading.kind == NumericReading::Number)
    return reading.real != 0 || reading.integer != 0;
  return std::nullopt;
}

std::string RawText(const Value& value) {
  if (auto* text = TextBytes(value)) return *text;
  if (auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (auto* real = std::get_if<double>(&value)) return FormatNumber(*real);
  return {};
}

std::string DescribeValue(const Value& value) {
  // Tested before RawText, which would return the blob's bytes as text.
  if (auto* blob = std::get_if<Blob>(&value))
    return "un dato binario di " + std::to_string(blob->bytes.size()) + " byte";
  return "il valore " + Quoted(RawText(value));
}

}  // namespace pattario
