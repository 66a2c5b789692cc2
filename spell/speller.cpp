/*
 * Checks Italian text with Hunspell, a built-in list of abbreviations and elisions, and the user's
 * own words. MisspeltWords splits the text and passes each word to IsCorrect, which answers from a
 * cache of verdicts or asks Judge; Judge tries the word whole, then its dotted parts. Ignore and
 * AddToPersonalList change what counts as known, so both must empty the cache. Added words also go
 * to a file that the constructor reads back, while ignored ones stay in memory.
 */
#include "spell/speller.h"

#include <hunspell/hunspell.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/file/fileerror.h"
#include "platform/file/savefile.h"

namespace pattario::spell {

namespace {

constexpr const char* kSystemDictionaryFolder = "/usr/share/hunspell";

// Abbreviations of Italian laws and contracts that the dictionary does not know.
constexpr std::array<std::string_view, 24> kTenderAbbreviations{
    "D.Lgs.", "D.Lgs",  "Lgs.",  "D.P.R.",  "D.M.",      "D.L.",     "L.R.",    "s.m.i.",
    "ss.mm.ii.", "s.m.", "c.c.", "c.p.",    "c.p.c.",    "p.es.",    "cfr.",    "D.U.R.C.",
    "R.U.P.", "S.p.A.", "s.p.a.", "S.r.l.", "s.r.l.",    "artt.",    "lett.",   "nn."};

// Elided articles and prepositions: the dictionary knows them only joined to a word, but a
// number or an abbreviation may follow them ("all'1 per mille", "dell'I.V.A.").
constexpr std::array<std::string_view, 27> kElisions{
    "l'",    "un'",   "dell'", "all'",   "dall'",  "nell'", "sull'",  "coll'", "pell'",
    "d'",    "c'",    "s'",    "m'",     "t'",     "v'",    "n'",     "quest'", "quell'",
    "nessun'", "buon'", "sant'", "anch'", "tutt'", "bell'", "senz'", "ciascun'", "qualcun'"};

// Expects the apostrophe to be included, as in the table. Only ASCII capitals are lowered, which
// is enough for its entries: "Dell'" matches "dell'".
bool IsElision(std::string_view withApostrophe) {
  std::string lower(withApostrophe);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view elision : kElisions)
    if (elision == lower) return true;
  return false;
}

bool Readable(const std::string& path) {
  std::ifstream file(path);
  return file.good();
}

// A missing file gives an empty list, so the first use needs no personal list. Carriage returns
// are dropped, and blank lines are skipped.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Creates the folders of `path`'s parent that are missing.
void MakeParentFolders(const std::string& path) {
  // Starting at 1 skips the root. For "/home/a/b.txt" it tries "/home" and then "/home/a"; the
  // file name has no slash after it and is never made a folder.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
      throw FileError(folder, errno, FileOperation::Write);
  }
}

}  // namespace

// DICPATH, when set, replaces the system folder and may list several, separated by colons. The
// first folder with both files readable wins, so their order matters.
DictionaryFiles FindItalianDictionary() {
  const char* dicPath = std::getenv("DICPATH");
  const std::string folders = dicPath ? dicPath : kSystemDictionaryFolder;
  std::stringstream list(folders);
  for (std::string folder; std::getline(list, folder, ':');) {
    if (folder.empty()) continue;
    DictionaryFiles files{folder + "/it_IT.aff", folder + "/it_IT.dic"};
    if (Readable(files.Aff) && Readable(files.Dic)) return files;
  }
  throw SpellingUnavailable("Controllo ortografico disattivato: dizionario italiano non trovato (it_IT in " +
                            folders + "; installare il pacchetto hunspell-it)");
}

std::string PersonalWordListPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  // A relative path is ignored, since it would depend on the current folder.
  if (config && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home ? home : "") + "/.config";
  }
  return folder + "/pattario/parole.txt";
}

void Speller::HunspellDeleter::operator()(Hunhandle* handle) const { Hunspell_destroy(handle); }

Speller::Speller(const DictionaryFiles& dictionary, std::string personalListPath)
    : m_personalListPath(std::move(personalListPath)) {
  // Tested first, so that an unreadable file gives its own message instead of relying on
  // Hunspell_create to notice.
  if (!Readable(dictionary.Aff) || !Readable(dictionary.Dic))
    throw SpellingUnavailable("Controllo ortografico disattivato: il dizionario " + dictionary.Dic +
                              " non si pu\u00f2 leggere");
  m_hunspell.reset(Hunspell_create(dictionary.Aff.c_str(), dictionary.Dic.c_str()));
  if (!m_hunspell)
    throw SpellingUnavailable("Controllo ortografico disattivato: il dizionario " + dictionary.Dic +
                              " non si pu\u00f2 caricare");
  // Hunspell_add changes only the dictionary in memory, so the list is added again for each
  // Speller.
  for (const std::string& word : ReadLines(m_personalListPath))
    Hunspell_add(m_hunspell.get(), DictionaryForm(word).c_str());
}

Speller::~Speller() = default;

bool Speller::Known(const std::string& word) {
  if (Hunspell_spell(m_hunspell.get(), word.c_str()) != 0) return true;
  if (m_ignored.count(word)) return true;
  // Compared with exact case, which is why both "S.p.A." and "s.p.a." are listed.
  for (std::string_view abbreviation : kTenderAbbreviations)
    if (abbreviation == word) return true;
  return false;
}

// The word alone may be unknown while the word with its next character is known: "artt" passes as
// "artt." and "all" as "all'".
bool Speller::KnownWithFollower(const std::string& word, bool dotFollows, bool apostropheFollows) {
  if (Known(word) || (dotFollows && Known(word + '.'))) return true;
  if (!apostropheFollows) return false;
  const std::string elided = word + '\'';
  return IsElision(elided) || Known(elided);
}

bool Speller::IsCorrect(std::string_view text, const WordSpan& span) {
  std::string key = DictionaryForm(text.substr(span.Begin, span.End - span.Begin));
  // Two more characters record the followers, because the verdict depends on them: "artt" before a
  // dot is stored as "artt. ", before a blank as "artt  ".
  key += span.DotFollows ? '.' : ' ';
  key += span.ApostropheFollows ? '\'' : ' ';
  if (auto found = m_verdicts.find(key); found != m_verdicts.end()) return found->second;
  if (m_verdicts.size() >= kMostVerdicts) m_verdicts.clear();
  // The view leaves out the two follower characters. It points into key, so Judge must finish
  // before key is moved into the cache.
  const bool correct = Judge(std::string_view(key).substr(0, key.size() - 2), span);
  m_verdicts.emplace(std::move(key), correct);
  return correct;
}

bool Speller::Judge(std::string_view form, const WordSpan& span) {
  const std::string word(form);
  if (KnownWithFollower(word, span.DotFollows, span.ApostropheFollows)) return true;
  if (word.find('.') == std::string::npos) return false;
  // A dotted word whose parts are all correct: "fine.Inizio" is a missing blank, not a
  // misspelling.
  for (std::size_t begin = 0; begin < word.size();) {
    std::size_t dot = word.find('.', begin);
    const bool last = dot == std::string::npos;
    // The size stands in for npos, because npos + 1 would wrap to 0 and the loop would start over.
    if (last) dot = word.size();
    std::string part = word.substr(begin, dot - begin);
    // "dell'I": an elision before the part's first letter.
    if (const std::size_t apostrophe = part.rfind('\''); apostrophe != std::string::npos &&
                                                          IsElision(part.substr(0, apostrophe + 1)))
      part.erase(0, apostrophe + 1);
    // Parts of one letter or none pass, so "dell'I.V.A" is accepted once "dell'" is cut off. Inner
    // parts have a dot after them by definition; only the last takes the followers of the span.
    if (part.size() > 1 && !KnownWithFollower(part, !last || span.DotFollows, last && span.ApostropheFollows))
      return false;
    begin = dot + 1;
  }
  return true;
}

std::vector<WordSpan> Speller::MisspeltWords(std::string_view text) {
  std::vector<WordSpan> misspelt;
  for (const WordSpan& span : WordsOf(text))
    if (!IsCorrect(text, span)) misspelt.push_back(span);
  return misspelt;
}

std::vector<std::string> Speller::Suggestions(std::string_view word, std::size_t most) {
  char** list = nullptr;
  const int count = Hunspell_suggest(m_hunspell.get(), &list, DictionaryForm(word).c_str());
  std::vector<std::string> suggestions;
  // The strings are copied before Hunspell's list is freed below.
  for (int i = 0; i < count && suggestions.size() < most; ++i) suggestions.emplace_back(list[i]);
  Hunspell_free_list(m_hunspell.get(), &list, count);
  return suggestions;
}

void Speller::Ignore(std::string_view word) {
  m_ignored.insert(DictionaryForm(word));
  // Cached verdicts may still call the word wrong.
  m_verdicts.clear();
}

void Speller::AddToPersonalList(std::string_view word) {
  const std::string form = DictionaryForm(word);
  // Read again rather than remembered, so that words written since the constructor ran survive the
  // rewrite.
  std::vector<std::string> words = ReadLines(m_personalListPath);
  bool listed = false;
  for (const std::string& known : words) listed = listed || DictionaryForm(known) == form;
  if (!listed) {
    std::string content;
    for (const std::string& known : words) content += known + '\n';
    content += form + '\n';
    // The file is saved before the word is added in memory, so a failed save leaves the speller as
    // it was.
    MakeParentFolders(m_personalListPath);
    SaveFile(m_personalListPath, content);
  }
  // Done even for a listed word, which may have entered the file after this speller loaded it.
  Hunspell_add(m_hunspell.get(), form.c_str());
  m_verdicts.clear();
}

// A missing dictionary ends in SpellingUnavailable; a missing personal list does not.
std::unique_ptr<Speller> OpenItalianSpeller() {
  return std::make_unique<Speller>(FindItalianDictionary(), PersonalWordListPath());
}

}  // namespace pattario::spell
