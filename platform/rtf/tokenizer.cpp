#include "platform/rtf/tokenizer.h"

#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Where the run of text that starts at `pos` ends; clears `ascii` when a byte of it is 0x80 or
// above. Text is most of a document's bytes, so on x86-64 sixteen bytes are tested at once.
std::size_t TextEnd(std::string_view input, std::size_t pos, bool& ascii) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t size = input.size();
  int highBits = 0;
#ifdef __SSE2__
  for (; pos + 16 <= size; pos += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(block, _mm_set1_epi8('{'))),
                     _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('}')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')))),
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(block, _mm_setzero_si128())));
    const int stopMask = _mm_movemask_epi8(stops);
    const int high = _mm_movemask_epi8(block);  // the top bit of each byte
    if (stopMask != 0) {
      const int before = (1 << __builtin_ctz(stopMask)) - 1;  // the bytes before the first stop
      ascii = ascii && (highBits | (high & before)) == 0;
      return pos + static_cast<std::size_t>(__builtin_ctz(stopMask));
    }
    highBits |= high;
  }
#endif
  unsigned char allBytes = 0;
  for (; pos < size && !kTextStop[bytes[pos]]; ++pos) allBytes |= bytes[pos];
  ascii = ascii && highBits == 0 && allBytes < 0x80;
  return pos;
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
        bool ascii = true;
        m_pos = TextEnd(m_input, start, ascii);
        Token token = OfKind(TokenKind::Text);
        token.text = m_input.substr(start, m_pos - start);
        token.ascii = ascii;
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
  // The word is read with a local position, stored back once: a member would be reloaded
  // and stored at every letter and digit.
  const char* const input = m_input.data();
  std::size_t pos = m_pos;
  const std::size_t start = pos;
  while (pos < size && IsLetter(input[pos])) ++pos;
  token.kind = TokenKind::Word;
  if (pos - start <= kMaxControlWordLength) token.word = std::string_view(input + start, pos - start);
  bool negative = false;
  if (pos + 1 < size && input[pos] == '-' && IsDigit(input[pos + 1])) {
    negative = true;
    ++pos;
  }
  if (pos < size && IsDigit(input[pos])) {
    std::int64_t value = 0;
    for (; pos < size && IsDigit(input[pos]); ++pos)
      if (value <= kParamLimit) value = value * 10 + (input[pos] - '0');
    if (value > kParamLimit) value = kParamLimit;
    token.hasParam = true;
    token.param = static_cast<std::int32_t>(negative ? -value : value);
  }
  if (pos < size && input[pos] == ' ') {  // the delimiter belongs to the word
    ++pos;
    token.delimited = true;
  }
  m_pos = pos;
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
