#include "outline/fold.h"

#include <string_view>

#include "platform/rtf/utf8.h"

namespace pattario {

namespace {

// U+00C0 to U+00FF, one letter each; '*' marks the ones folded apart.
constexpr std::string_view kLatin1 =
    "aaaaaa*ceeeeiiii*nooooo*ouuuuy**"
    "aaaaaa*ceeeeiiii*nooooo*ouuuuy*y";
static_assert(kLatin1.size() == 0x40);

// U+0100 to U+017F (Latin Extended-A), one letter each; '*' marks the ones folded apart.
constexpr std::string_view kLatinExtendedA =
    "aaaaaa"        // U+0100
    "cccccccc"      // U+0106
    "dddd"          // U+010E
    "eeeeeeeeee"    // U+0112
    "gggggggg"      // U+011C
    "hhhh"          // U+0124
    "iiiiiiiiii"    // U+0128
    "**"            // U+0132
    "jj"            // U+0134
    "kkk"           // U+0136
    "llllllllll"    // U+0139
    "nnnnnnn"       // U+0143
    "**"            // U+014A
    "oooooo"        // U+014C
    "**"            // U+0152
    "rrrrrr"        // U+0154
    "ssssssss"      // U+015A
    "tttttt"        // U+0162
    "uuuuuuuuuuuu"  // U+0168
    "ww"            // U+0174
    "yyy"           // U+0176
    "zzzzzz"        // U+0179
    "s";            // U+017F
static_assert(kLatinExtendedA.size() == 0x80);

char FoldedAscii(unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte + ('a' - 'A'));
  if (byte == '\n' || byte == '\t' || byte == '\r') return ' ';
  return static_cast<char>(byte);
}

void AppendFoldedCode(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += FoldedAscii(static_cast<unsigned char>(code));
    return;
  }
  if (code >= 0xC0 && code < 0x100) {
    if (const char letter = kLatin1[code - 0xC0]; letter != '*') {
      out += letter;
      return;
    }
    switch (code) {
      case 0xC6:
      case 0xE6:
        out += "ae";
        return;
      case 0xDF:
        out += "ss";
        return;
      case 0xD0:  // eth
        code = 0xF0;
        break;
      case 0xDE:  // thorn
        code = 0xFE;
        break;
      default:  // × ÷ ð þ
        break;
    }
    rtf::AppendUtf8(out, code);
    return;
  }
  if (code >= 0x100 && code < 0x180) {
    if (const char letter = kLatinExtendedA[code - 0x100]; letter != '*') {
      out += letter;
      return;
    }
    if (code <= 0x133)
      out += "ij";
    else if (code <= 0x14B)
      rtf::AppendUtf8(out, 0x14B);  // eng
    else
      out += "oe";
    return;
  }
  if (code >= 0x300 && code < 0x370) return;  // combining diacritics
  switch (code) {
    case 0xAD:
      return;  // soft hyphen
    case 0xA0:
    case 0x2007:
    case 0x202F:
      out += ' ';
      return;
    case 0xB4:
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
      out += '\'';
      return;
    case 0xAB:
    case 0xBB:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
      out += '"';
      return;
    case 0x2026:
      out += "...";
      return;
    default:
      break;
  }
  if (code >= 0x2010 && code <= 0x2015) {
    out += '-';
    return;
  }
  // Greek and Cyrillic capitals to their small letters.
  if (code >= 0x391 && code <= 0x3A9 && code != 0x3A2)
    code += 0x20;
  else if (code >= 0x410 && code <= 0x42F)
    code += 0x20;
  else if (code >= 0x400 && code <= 0x40F)
    code += 0x50;
  rtf::AppendUtf8(out, code);
}

// The character at `i`: its code and its length in bytes (an invalid byte is U+FFFD, one byte).
char32_t DecodeAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[i]);
  length = 1;
  if (byte < 0x80) return byte;
  char32_t code = 0;
  length = rtf::DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i,
                           code);
  if (length == 0) {
    length = 1;
    return 0xFFFD;
  }
  return code;
}

std::size_t FoldedSize(char32_t code, std::string& scratch) {
  if (code < 0x80) return 1;
  scratch.clear();
  AppendFoldedCode(scratch, code);
  return scratch.size();
}

}  // namespace

void AppendFolded(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out += FoldedAscii(byte);
      ++i;
      continue;
    }
    std::size_t length = 0;
    AppendFoldedCode(out, DecodeAt(text, i, length));
    i += length;
  }
}

std::string Folded(std::string_view text) {
  std::string folded;
  AppendFolded(folded, text);
  return folded;
}

namespace {

// The place of the first character for which `stop` (the folded length before the character,
// and the character's own folded length) says so; the text's end if none.
template <typename Stop>
TextPlace WalkFolded(std::string_view text, const Stop& stop) {
  std::string scratch;
  std::size_t folded = 0;
  TextPlace place;
  while (place.Byte < text.size()) {
    std::size_t length = 0;
    const std::size_t size = FoldedSize(DecodeAt(text, place.Byte, length), scratch);
    if (stop(folded, size)) return place;
    folded += size;
    place.Byte += length;
    ++place.Character;
  }
  return place;
}

}  // namespace

TextPlace PlaceOfFolded(std::string_view text, std::size_t foldedOffset) {
  return WalkFolded(text, [foldedOffset](std::size_t folded, std::size_t size) {
    return size > 0 && folded + size > foldedOffset;
  });
}

TextPlace EndOfFolded(std::string_view text, std::size_t foldedEnd) {
  // Marks that fold to nothing stay with the letter before them.
  return WalkFolded(text, [foldedEnd](std::size_t folded, std::size_t size) {
    return folded >= foldedEnd && (size > 0 || foldedEnd == 0);
  });
}

}  // namespace pattario
