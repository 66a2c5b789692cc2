#pragma once
// Finding a text inside another for "Sostituisci in tutti gli articoli" and the renumbering of
// references: with or without regard to case, to accents, to word edges.
//
// - MatchCase false: "D.LGS." finds "D.Lgs."; small and capital letters of Latin-1, Latin
//   Extended-A, basic Greek and Cyrillic are one.
// - IgnoreAccents true: characters fold as the articles' search folds them (outline/fold.h):
//   "citta" finds "città", a typographic apostrophe finds a straight one; with MatchCase true
//   the case still counts ("Citta" does not find "città").
// - WholeWord true: a match that begins with a letter or digit has none right before it, one
//   that ends with a letter or digit has none right after it ("art" finds "art." and
//   "dell'art", not "arte"; "art." finds "art.12").
// A match begins and ends at whole characters of the text: "s" never finds half of the "ss"
// that "ß" folds to. Characters that fold to nothing right after a match (a combining accent)
// belong to it. Matches do not overlap and are found left to right.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pattario {

struct MatchOptions {
  bool MatchCase = false;
  bool WholeWord = false;
  bool IgnoreAccents = false;
};

// Bytes [Begin, End) of a text.
struct TextSpan {
  std::size_t Begin = 0;
  std::size_t End = 0;
  bool operator==(const TextSpan&) const = default;
};

class TextPattern {
 public:
  TextPattern(std::string_view find, const MatchOptions& options);

  // The find text folds to nothing (it is empty): it matches nothing.
  bool Empty() const { return m_key.empty(); }
  std::vector<TextSpan> FindIn(std::string_view text) const;

 private:
  std::string m_key;
  MatchOptions m_options;
};

// A letter, a digit or a combining mark: what a whole word may not have beside it.
bool IsWordCharacter(char32_t code);

}  // namespace pattario
