/*
 * Finds a pattern by comparing keys instead of the texts themselves: the pattern, once when it is
 * built, and each searched text are turned character by character into key bytes under the same
 * options. A byte search runs on the keys, and a table naming the character behind each key byte
 * leads a hit back to offsets in the original text. Hits that cut a character, or that fail the
 * whole-word test when it is asked for, are dropped.
 */
#include "adapt/textmatch.h"

#include <cstdint>

#include "outline/fold.h"
#include "platform/rtf/utf8.h"

namespace pattario {

namespace {

constexpr char32_t kInvalid = 0xFFFD;

// The small letter of a capital of Latin-1, Latin Extended-A, basic Greek and Cyrillic.
char32_t SmallLetter(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  // 0xD7 is the multiplication sign, which has no small form.
  if (c <= 0xDE && c != 0xD7) return c + 0x20;
  // Capitals are even here, so 0x106 and 0x107 both give 0x107; in the next line's ranges they are
  // odd.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// The character at `at`: its code (kInvalid for a byte that is not UTF-8) and its length.
std::size_t CharacterAt(std::string_view text, std::size_t at, char32_t& code) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    code = byte;
    return 1;
  }
  const std::size_t length =
      rtf::DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at, code);
  // A bad byte still counts as one character, so loops over the text advance.
  if (length == 0) {
    code = kInvalid;
    return 1;
  }
  return length;
}

// The character that ends right before `at` (kInvalid when it is not UTF-8).
char32_t CharacterBefore(std::string_view text, std::size_t at) {
  // `at` must be above 0. A UTF-8 character has at most four bytes, so the step back stops there.
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  char32_t code = 0;
  return start + CharacterAt(text, start, code) == at ? code : kInvalid;
}

void AppendKey(std::string& key, std::string_view character, char32_t code, const MatchOptions& options) {
  if (options.IgnoreAccents) {
    const std::size_t start = key.size();
    AppendFolded(key, character);
    // Folding loses the case, so a capital's folded letters are raised again: "É" folds to "e" and
    // is keyed "E".
    if (options.MatchCase && SmallLetter(code) != code)
      for (std::size_t i = start; i < key.size(); ++i)
        if (key[i] >= 'a' && key[i] <= 'z') key[i] = static_cast<char>(key[i] - 32);
  } else if (options.MatchCase || code == kInvalid) {
    // Bad bytes are kept raw: keyed as U+FFFD, two different ones would match each other.
    key.append(character);
  } else {
    rtf::AppendUtf8(key, SmallLetter(code));
  }
}

}  // namespace

bool IsWordCharacter(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x300 && c <= 0x36F) return true;  // combining marks are part of their letter
  return (c >= 0x370 && c <= 0x52F) && c != 0x37E && c != 0x387;
}

TextPattern::TextPattern(std::string_view find, const MatchOptions& options) : m_options(options) {
  for (std::size_t at = 0; at < find.size();) {
    char32_t code = 0;
    const std::size_t length = CharacterAt(find, at, code);
    AppendKey(m_key, find.substr(at, length), code, options);
    at += length;
  }
}

std::vector<TextSpan> TextPattern::FindIn(std::string_view text) const {
  std::vector<TextSpan> found;
  if (m_key.empty() || text.empty()) return found;
  // The text's key, and for each of its bytes the character it comes from.
  std::string key;
  key.reserve(text.size());
  std::vector<std::uint32_t> characterOf;
  characterOf.reserve(text.size());
  std::vector<std::size_t> characterBegin;
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = CharacterAt(text, at, code);
    const auto index = static_cast<std::uint32_t>(characterBegin.size());
    characterBegin.push_back(at);
    AppendKey(key, text.substr(at, length), code, m_options);
    // A character that folds to nothing adds no entry. "Maß" keyed "mass" gives 0, 1, 2, 2, so a
    // hit on either "s" alone is refused below.
    characterOf.resize(key.size(), index);
    at += length;
  }
  characterBegin.push_back(text.size());

  for (std::size_t start = key.find(m_key); start != std::string::npos; start = key.find(m_key, start + 1)) {
    const std::size_t end = start + m_key.size();
    const bool wholeCharacters = (start == 0 || characterOf[start - 1] != characterOf[start]) &&
                                 (end == key.size() || characterOf[end] != characterOf[end - 1]);
    if (!wholeCharacters) continue;
    // The end is where the next character with a key begins, which takes in any keyless ones
    // between.
    const TextSpan span{characterBegin[characterOf[start]],
                        end == key.size() ? text.size() : characterBegin[characterOf[end]]};
    // A word's edge is checked where the match has a word's letter: "art." whole finds
    // "art." before a digit.
    if (m_options.WholeWord) {
      char32_t first = 0;
      char32_t after = 0;
      CharacterAt(text, span.Begin, first);
      if (span.Begin > 0 && IsWordCharacter(first) && IsWordCharacter(CharacterBefore(text, span.Begin)))
        continue;
      // The comma decodes the following character into `after` before it is tested.
      if (span.End < text.size() && IsWordCharacter(CharacterBefore(text, span.End)) &&
          (CharacterAt(text, span.End, after), IsWordCharacter(after)))
        continue;
    }
    found.push_back(span);
    // The loop adds 1, so the search resumes at `end`: "aa" in "aaaa" is found at 0 and 2. A
    // refused hit moves on by one byte only.
    start = end - 1;
  }
  return found;
}

}  // namespace pattario
