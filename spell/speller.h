#pragma once
// Italian spelling through hunspell and Debian's hunspell-it dictionary, shared by the editors
// and `pattario-cli spell`. Toolkit-free.
//
// A word is correct when the dictionary knows it, or knows it with the dot or the apostrophe
// that follows it in the text ("art.", "po'"), when it is one of the abbreviations of public
// tenders the dictionary lacks ("D.Lgs.", "ss.mm.ii."), when every part of a dotted word is
// correct, when it is an elided article or preposition before a number or an abbreviation
// ("all'1 per mille", "dell'I.V.A."), when the user added it to the personal word list, or ignored it in this session.
//
// The personal word list is a UTF-8 file of one word a line in the user's configuration
// folder ($XDG_CONFIG_HOME/pattario/parole.txt, else ~/.config/pattario/parole.txt); the
// window and the batch tool read the same file.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "spell/words.h"

struct Hunhandle;

namespace pattario::spell {

// The dictionary cannot be used; the message says why, in Italian.
struct SpellingUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DictionaryFiles {
  std::string Aff, Dic;
};

// it_IT.aff and it_IT.dic in the folders of $DICPATH (separated by ":") when it is set, else in
// /usr/share/hunspell; SpellingUnavailable when they are not there.
DictionaryFiles FindItalianDictionary();
// Where the personal word list lives (the file may not exist yet).
std::string PersonalWordListPath();

class Speller {
 public:
  // Loads the dictionary (about 100 ms and 56 MB) and the personal word list (a missing file
  // is an empty list). SpellingUnavailable when the dictionary cannot be read.
  Speller(const DictionaryFiles& dictionary, std::string personalListPath);
  ~Speller();
  Speller(const Speller&) = delete;
  Speller& operator=(const Speller&) = delete;

  // The word `span` of `text`, with what follows it there.
  bool IsCorrect(std::string_view text, const WordSpan& span);
  // The misspelt words of a text, in order.
  std::vector<WordSpan> MisspeltWords(std::string_view text);
  // Up to `most` corrections of a word, the likeliest first (about 90 ms).
  std::vector<std::string> Suggestions(std::string_view word, std::size_t most = 8);

  // Takes the word as correct until the speller goes ("Ignora").
  void Ignore(std::string_view word);
  // Takes the word as correct from now on and writes it into the personal word list, after
  // the words another program may have added meanwhile ("Aggiungi al dizionario"). A file
  // that cannot be written throws FileError, and the word stays unknown.
  void AddToPersonalList(std::string_view word);
  const std::string& PersonalListPath() const { return m_personalListPath; }

 private:
  struct HunspellDeleter {
    void operator()(Hunhandle* handle) const;
  };
  // The verdict on a word in its dictionary form, whatever the text around it.
  bool Judge(std::string_view form, const WordSpan& span);
  bool Known(const std::string& word);
  bool KnownWithFollower(const std::string& word, bool dotFollows, bool apostropheFollows);

  std::unique_ptr<Hunhandle, HunspellDeleter> m_hunspell;
  std::string m_personalListPath;
  std::unordered_set<std::string> m_ignored;
  // Verdicts already given, by dictionary form and what follows the word: a tender repeats its
  // words, and a look-up here is several times cheaper than hunspell's. Bounded in size.
  static constexpr std::size_t kMostVerdicts = 200'000;
  std::unordered_map<std::string, bool> m_verdicts;
};

// The speller of the installed Italian dictionary and the user's personal word list.
std::unique_ptr<Speller> OpenItalianSpeller();

}  // namespace pattario::spell
