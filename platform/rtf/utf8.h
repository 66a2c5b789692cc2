#pragma once
// Strict UTF-8 decoding and encoding for the RTF reader and writer.
#include <cstddef>
#include <string>

namespace pattario::rtf {

// Decodes the sequence at the start of `bytes` (`size` > 0, first byte 0x80 or above).
// Returns its length and sets `code`, or returns 0 when it is not a valid sequence
// (overlong forms, surrogates and codes above U+10FFFF are not valid).
inline std::size_t DecodeUtf8(const unsigned char* bytes, std::size_t size, char32_t& code) {
  const unsigned char b0 = bytes[0];
  std::size_t length;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, code = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, code = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (size < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (bytes[i] & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

inline void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {  // byte by byte: push_back is inlined, append(bytes, n) is a call
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (code >> 18)),
                          static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 4);
  }
}

}  // namespace pattario::rtf
