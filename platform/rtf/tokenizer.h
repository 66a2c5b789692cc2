#pragma once
// Splits RTF into its tokens: "{", "}", "\word" with an optional signed number, "\'hh",
// control symbols and runs of text. It knows nothing of what words mean, except the two
// things that cannot be done on tokens: skipping "\binN" data and skipping a whole group.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pattario::rtf {

enum class TokenKind : std::uint8_t {
  End,
  GroupOpen,
  GroupClose,
  Word,    // word: its letters (empty when longer than kMaxControlWordLength); param
  Symbol,  // symbol: the character after the backslash ("\'" with fewer than two hex digits too)
  Hex,     // symbol: the byte of "\'hh"
  Text,    // text: bytes without "\", "{", "}", CR, LF and NUL (those are dropped)
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view word;
  std::string_view text;
  bool hasParam = false;
  bool delimited = false;  // a blank ended the word (and was consumed with it)
  bool ascii = false;      // text: every byte below 0x80, so it needs no decoding
  std::int32_t param = 0;  // clamped to the range of int32
  unsigned char symbol = 0;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input) : m_input(input) {}

  Token Next();

  // Skips `count` raw bytes (the data of "\binN"); stops at the end of the input.
  void SkipBytes(std::int64_t count);

  // Skips everything up to and including the "}" that closes the group the reader is in,
  // honouring escaped braces and "\binN" data. Stops at the end of the input.
  void SkipRestOfGroup();

 private:
  Token ReadControl();  // after a backslash

  std::string_view m_input;
  std::size_t m_pos = 0;
};

}  // namespace pattario::rtf
