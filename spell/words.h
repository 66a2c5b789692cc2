#pragma once
// The words of a text as the spelling checks them.
//
// A word is a run of letters; an apostrophe between two letters stays inside it
// ("dell'articolo", "l’appaltatore": the dictionary knows the elided forms whole), and so does
// a dot between two letters ("D.Lgs", "s.m.i": abbreviations). One letter alone is no word.
// Runs that touch a digit, "/", "\", "@" or "_" are codes, dates, paths or addresses, not
// words ("2a", "50/2016", "e/o", "nome@comune.it"), and neither is a run that starts with
// "www." or is followed by "://".
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pattario::spell {

struct WordSpan {
  std::size_t Begin = 0, End = 0;          // bytes of the UTF-8 text
  std::size_t CharBegin = 0, CharEnd = 0;  // characters (code points)
  bool DotFollows = false;         // "art." may be known with its dot
  bool ApostropheFollows = false;  // "po'" may be known with its apostrophe
};

// The words of a UTF-8 text, in order. Bytes that are not UTF-8 separate words.
std::vector<WordSpan> WordsOf(std::string_view text);

// The word as the dictionary spells it: typographic apostrophes (U+2019, U+02BC) become "'".
std::string DictionaryForm(std::string_view word);

}  // namespace pattario::spell
