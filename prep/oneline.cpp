/*
 * Copies a text with a blank in place of each line break.
 */
#include "prep/oneline.h"

namespace pattario::prep {

std::string OnOneLine(std::string_view text) {
  std::string oneLine;
  oneLine.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      oneLine += c;
      continue;
    }
    oneLine += ' ';
    // "a\r\nb" gives "a b", but LF followed by CR gives two blanks.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return oneLine;
}

}  // namespace pattario::prep
