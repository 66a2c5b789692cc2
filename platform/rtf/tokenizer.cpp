#include "platform/rtf/tokenizer.h"

#include <array>

#include "platform/rtf/controlwords.h"

namespace pattario::rtf {

namespace {

// Bytes that end a run of text.
constexpr std::array<bool, 256> kTextStop = [] {
  std::array<bool, 256> stop{};
  for (unsigned char c : {'\\', '{', '}', '\r', '\n', '\0'}) stop[c] = true;
  return stop;
}();

constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::int64_t kParamLimit = 2147483647;

Token OfKind(TokenKind kind) {
  Token token;
  token.kind = kind;
  return token;
}

}  // namespace

Token Tokenizer::Next() {
  const std::size_t size = m_input.size();
  while (m_pos < size) {
    const char c = m_input[m_pos];
    switch (c) {
      case '{':
        ++m_pos;
        return OfKind(TokenKind::GroupOpen);
      case '}':
        ++m_pos;
        return OfKind(TokenKind::GroupClose);
      case '\\':
        ++m_pos;
        return ReadControl();
      case '\r':
      case '\n':
      case '\0':
        ++m_pos;
        continue;
      default: {
        const std::size_t start = m_pos;
        unsigned char allBytes = 0;  // the bytes or-ed together: the reader skips decoding ASCII
        for (unsigned char byte; m_pos < size && !kTextStop[byte = static_cast<unsigned char>(m_input[m_pos])]; ++m_pos)
          allBytes |= byte;
        Token token = OfKind(TokenKind::Text);
        token.text = m_input.substr(start, m_pos - start);
        token.ascii = allBytes < 0x80;
        return token;
      }
    }
  }
  return Token{};
}

Token Tokenizer::ReadControl() {
  const std::size_t size = m_input.size();
  Token token;
  if (m_pos >= size) return token;  // a lone backslash at the end
  const char first = m_input[m_pos];
  if (!IsLetter(first)) {
    ++m_pos;
    if (first == '\'') {
      const int high = m_pos < size ? HexValue(m_input[m_pos]) : -1;
      const int low = m_pos + 1 < size ? HexValue(m_input[m_pos + 1]) : -1;
      if (high >= 0 && low >= 0) {
        m_pos += 2;
        token.kind = TokenKind::Hex;
        token.symbol = static_cast<unsigned char>(high * 16 + low);
        return token;
      }
      if (high >= 0) ++m_pos;  // a truncated escape: its one digit goes with it
    }
    token.kind = TokenKind::Symbol;
    token.symbol = static_cast<unsigned char>(first);
    return token;
  }
  const std::size_t start = m_pos;
  while (m_pos < size && IsLetter(m_input[m_pos])) ++m_pos;
  token.kind = TokenKind::Word;
  if (m_pos - start <= kMaxControlWordLength) token.word = m_input.substr(start, m_pos - start);
  bool negative = false;
  if (m_pos + 1 < size && m_input[m_pos] == '-' && IsDigit(m_input[m_pos + 1])) {
    negative = true;
    ++m_pos;
  }
  if (m_pos < size && IsDigit(m_input[m_pos])) {
    std::int64_t value = 0;
    for (; m_pos < size && IsDigit(m_input[m_pos]); ++m_pos)
      if (value <= kParamLimit) value = value * 10 + (m_input[m_pos] - '0');
    if (value > kParamLimit) value = kParamLimit;
    token.hasParam = true;
    token.param = static_cast<std::int32_t>(negative ? -value : value);
  }
  if (m_pos < size && m_input[m_pos] == ' ') {  // the delimiter belongs to the word
    ++m_pos;
    token.delimited = true;
  }
  return token;
}

void Tokenizer::SkipBytes(std::int64_t count) {
  if (count <= 0) return;
  const std::size_t left = m_input.size() - m_pos;
  m_pos += static_cast<std::uint64_t>(count) < left ? static_cast<std::size_t>(count) : left;
}

void Tokenizer::SkipRestOfGroup() {
  const std::size_t size = m_input.size();
  std::size_t depth = 1;
  while (m_pos < size) {
    const char c = m_input[m_pos];
    if (c == '{') {
      ++depth;
      ++m_pos;
    } else if (c == '}') {
      ++m_pos;
      if (--depth == 0) return;
    } else if (c == '\\') {
      ++m_pos;
      const Token control = ReadControl();
      if (control.kind == TokenKind::Word && control.hasParam && control.word == "bin")
        SkipBytes(control.param);
    } else {
      ++m_pos;
    }
  }
}

}  // namespace pattario::rtf
