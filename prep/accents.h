#pragma once
// Print-text preparation for "Adatta il testo per le stampe": the accent table and the pure
// text transforms that Button1Click of the main window applies to the two stored texts.
//
// How they differ from a plain substring replacement:
// - An escape matches only with exactly its three digits: "\u2330" and any longer number are
//   left alone instead of turning into a different letter followed by a digit.
// - In TestoArti an escape together with its delimiting blank becomes the letter alone
//   ("citt\u224  di" -> "città di"); an escape without a following blank becomes the letter.
//   A second run changes nothing (AdaptTestoArti is idempotent on every input).
// - testomemo keeps its escapes as they are; no blank is inserted (AdaptTestomemo returns its
//   argument unchanged).
// The scan also reads RTF tokens as far as needed to be safe: a "\u" or "\f" whose backslash
// is itself escaped ("\\u224", a backslash the user typed followed by the letters "u224") is
// text, not an escape or control word, and is left alone.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pattario::prep {

// One row of the accent table, in the order the command applies them.
struct AccentRow {
  std::string_view letter;  // the letter in UTF-8 (two bytes)
  int code;                 // its UTF-16 code
  std::string_view escape;  // "\u" and the three digits (five bytes)
};

inline constexpr std::array<AccentRow, 6> kAccentTable{{
    {"\xC3\xA0", 224, "\\u224"},  // à
    {"\xC3\xA8", 232, "\\u232"},  // è
    {"\xC3\xAC", 236, "\\u236"},  // ì
    {"\xC3\xB2", 242, "\\u242"},  // ò
    {"\xC3\xB9", 249, "\\u249"},  // ù
    {"\xC3\xA9", 233, "\\u233"},  // é
}};

// The empty-line sequence removed from TestoArti: "\f1\fs20␠␠\f0\fs22␠\par␠" (24 bytes).
inline constexpr std::string_view kEmptyLineSequence = "\\f1\\fs20  \\f0\\fs22 \\par ";
static_assert(kEmptyLineSequence.size() == 24);

// For Label4: the 1-based byte position of the first "\u232" in the text (of DBMemo2, before
// anything changes), 0 when there is none. A plain substring search:
// nothing else uses the number.
std::size_t FirstU232Position(std::string_view testomemo);

// The accent pass for one row: every escape of the row that is followed by a non-digit (or ends
// the text) becomes the row's letter; one blank right after the escape goes with it.
std::string ReplaceAccentEscape(std::string_view text, const AccentRow& row);

// The empty-line pass: every occurrence of the sequence removed (left to right, no rescan).
std::string RemoveEmptyLineSequence(std::string_view text);

// The accent and empty-line passes on TestoArti, each stage as Button1Click writes it into
// DBMemo1: rows 1 to 6, then the removal (seven stages). Only a text on which that pass would still change something
// (a removal that joined digits to a "\u", or sequences nested inside one another — never the
// editor's export) gets further passes of seven stages until the text is settled. The last
// stage is the text to store. Never empty.
std::vector<std::string> AdaptTestoArtiStages(std::string_view testoArti);

// The stored result for TestoArti: the last stage of AdaptTestoArtiStages.
std::string AdaptTestoArti(std::string_view testoArti);

// testomemo is kept as it is: every reader of it skips nothing after an escape, so a blank
// inserted after each escape would only show as one more blank at every run.
std::string AdaptTestomemo(std::string_view testomemo);

}  // namespace pattario::prep
