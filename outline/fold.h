#pragma once
// Folding for the articles' search: text and query are both folded, then compared byte for
// byte, so that "citta" finds "città", "perche" finds "Perché" and "CITTÀ" finds "città".
//
// A character folds to:
// - its small letter, without diacritics, for the Latin letters of Latin-1 and Latin
//   Extended-A ("À" "à" "Ā" "ą" -> "a", "Ç" -> "c", "Ł" -> "l", "ſ" -> "s"); the letters that
//   are two letters in one fold to both ("ß" -> "ss", "Æ" "æ" -> "ae", "Œ" -> "oe", "Ĳ" -> "ij");
// - its small letter for basic Greek and Cyrillic capitals;
// - "'" for the typographic apostrophes and single quotes (’ ‘ ‚ ‛ ′ ´), "\"" for the double
//   quotes and guillemets (“ ” „ ‟ « » ″), "-" for hyphens and dashes (U+2010 to U+2015), a
//   blank for the no-break blanks, tabs and line breaks (a phrase may run over a line break),
//   "..." for the ellipsis;
// - nothing for combining diacritics (U+0300 to U+036F: "e" + U+0301 reads as "e") and the soft
//   hyphen;
// - itself otherwise.
// Bytes that are not valid UTF-8 count as one character each and fold to U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace pattario {

// Appends the folded form of `text` (UTF-8) to `out`.
void AppendFolded(std::string& out, std::string_view text);
std::string Folded(std::string_view text);

// Where a place of the folded text lies in the original: the character (code point) count and
// the byte offset in `text` of the character whose folded form holds folded byte `foldedOffset`
// (a character folding to nothing belongs to the character after it). An offset at or past the
// end of the folded text gives the end of `text`.
struct TextPlace {
  std::size_t Character = 0;
  std::size_t Byte = 0;
};
TextPlace PlaceOfFolded(std::string_view text, std::size_t foldedOffset);

// The end of the characters that hold the folded bytes before `foldedEnd`: a match ending
// inside a character that folds to several ("ss" of "ß") takes the whole character.
TextPlace EndOfFolded(std::string_view text, std::size_t foldedEnd);

}  // namespace pattario
