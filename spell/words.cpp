#include "spell/words.h"

namespace pattario::spell {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point at `at`, moving `at` past it; a byte that starts no valid sequence
// is kInvalid and is passed over alone.
char32_t Decode(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) {
    ++at;
    return kInvalid;
  }
  char32_t code = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return kInvalid;
    }
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  at += length;
  return code;
}

bool IsLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;  // Latin with accents
  return (c >= 0x370 && c <= 0x3FF) || (c >= 0x400 && c <= 0x4FF) || (c >= 0x1E00 && c <= 0x1EFF);
}

bool IsApostrophe(char32_t c) { return c == '\'' || c == 0x2019 || c == 0x2BC; }

// Next to a word, these make it a code, a path or an address.
bool MarksCode(char32_t c) {
  return (c >= '0' && c <= '9') || c == '/' || c == '\\' || c == '@' || c == '_';
}

struct Cursor {
  std::size_t byte = 0, chars = 0;
};

}  // namespace

std::vector<WordSpan> WordsOf(std::string_view text) {
  std::vector<WordSpan> words;
  const auto peek = [&](Cursor at) {
    if (at.byte >= text.size()) return char32_t{0};
    return Decode(text, at.byte);
  };
  const auto advance = [&](Cursor& at) {
    const char32_t c = Decode(text, at.byte);
    ++at.chars;
    return c;
  };
  char32_t before = 0;  // the character before the current position
  Cursor at;
  while (at.byte < text.size()) {
    const Cursor start = at;
    char32_t c = peek(at);
    if (!IsLetter(c)) {
      before = advance(at);
      continue;
    }
    bool code = MarksCode(before);
    std::size_t letters = 0;
    Cursor end = at;
    // Letters, and joiners (an apostrophe or a dot) with a letter on both sides.
    while (at.byte < text.size()) {
      c = peek(at);
      if (IsLetter(c)) {
        advance(at);
        ++letters;
        end = at;
        continue;
      }
      if (IsApostrophe(c) || c == '.') {
        Cursor next = at;
        advance(next);
        if (next.byte < text.size() && IsLetter(peek(next))) {
          at = next;
          continue;
        }
      }
      break;
    }
    at = end;
    const char32_t after = at.byte < text.size() ? peek(at) : 0;
    code = code || MarksCode(after);
    const std::string_view word = text.substr(start.byte, end.byte - start.byte);
    if (word.starts_with("www.") || word.starts_with("WWW.") ||
        text.substr(end.byte).starts_with("://"))
      code = true;
    if (!code && letters > 1) {
      WordSpan span{start.byte, end.byte, start.chars, end.chars, after == '.',
                    IsApostrophe(after)};
      words.push_back(span);
    }
    before = 'a';  // a letter ends every word
    // A code goes on to its end: "art12b" and "nome@comune.it" are one code each.
    while (code && at.byte < text.size()) {
      c = peek(at);
      if (c == '.') {
        Cursor next = at;
        advance(next);
        if (next.byte >= text.size() || !(IsLetter(peek(next)) || MarksCode(peek(next)))) break;
      } else if (!IsLetter(c) && !MarksCode(c)) {
        break;
      }
      before = advance(at);
    }
  }
  return words;
}

std::string DictionaryForm(std::string_view word) {
  std::string form;
  form.reserve(word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word.compare(i, 3, "\u2019") == 0) {
      form += '\'';
      i += 2;
    } else if (word.compare(i, 2, "\u02BC") == 0) {
      form += '\'';
      i += 1;
    } else {
      form += word[i];
    }
  }
  return form;
}

}  // namespace pattario::spell
