#pragma once
// The single-byte code pages through which the RTF reader decodes "\'hh" and stray bytes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pattario::rtf {

// Upper halves (bytes 0x80 to 0xFF) of one code page, as Unicode code points. Bytes that the
// code page leaves undefined map to the code point of the same number, as Windows does.
using CodePageHigh = std::array<std::uint16_t, 128>;

// The table of a Windows code page number (437, 850, 874, 1250-1258, 10000); 1252 for any
// other number.
const CodePageHigh& CodePage(std::int32_t number);

// The code page that a font's "\fcharsetN" names, or 0 when it names none (ANSI, default,
// symbol and unknown character sets follow the document's code page).
std::int32_t CodePageOfCharset(std::int32_t charset);

// Decodes one byte: bytes below 0x80 are themselves.
inline char32_t DecodeByte(const CodePageHigh& page, unsigned char byte) {
  return byte < 0x80 ? char32_t(byte) : char32_t(page[byte - 0x80]);
}

// The one rule for bytes of unknown encoding, used wherever stored text is read, shown or
// printed: valid UTF-8 sequences stay as they are, every other byte is read through `page`.
void AppendDecoded(std::string& out, std::string_view bytes, const CodePageHigh& page);

// Stored text as valid UTF-8 through code page 1252, as the reader reads the stray bytes of a
// document that declares no code page. Text that is valid already comes back unchanged.
std::string Utf8OrCp1252(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);

}  // namespace pattario::rtf
