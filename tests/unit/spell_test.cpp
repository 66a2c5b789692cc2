// Italian spelling: the words as the checker cuts them, the dictionary's verdict on Italian
// words with apostrophes, accents and abbreviations, the personal word list shared by every
// speller, and `pattario-cli spell` over a real database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file/fileerror.h"
#include "spell/speller.h"
#include "spell/words.h"
#include "tests/support/articledb.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace pattario::testing {
namespace {

// Cuts the spans back out of the text they were computed from. Begin and End are byte offsets with
// End exclusive, so End - Begin is the length substr needs; spans taken from another string would
// give wrong words.
std::vector<std::string> Words(const std::string& text, const std::vector<spell::WordSpan>& spans) {
  std::vector<std::string> words;
  for (const spell::WordSpan& span : spans) words.push_back(text.substr(span.Begin, span.End - span.Begin));
  return words;
}

TEST(SpellWordsTest, CutsItalianTextIntoWords) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  // An apostrophe or dot inside a word stays, one at its edge is dropped: "D.Lgs." gives "D.Lgs"
  // and "po'" gives "po". In the last case a byte that is not valid UTF-8 ends the word before it.
  // That literal is split after \xFF because C++ would otherwise read the letters of "def" as more
  // hex digits.
  const Case cases[] = {
      {"dell'articolo e l\u2019appaltatore", {"dell'articolo", "l\u2019appaltatore"}},
      {"'citazione' \u00abfra virgolette\u00bb", {"citazione", "fra", "virgolette"}},
      {"citt\u00e0\u2014perch\u00e9 PI\u00d9", {"citt\u00e0", "perch\u00e9", "PI\u00d9"}},
      {"Il D.Lgs. 50/2016, art. 3", {"Il", "D.Lgs", "art"}},
      {"un po' di pi\u00f9", {"un", "po", "di", "pi\u00f9"}},
      // Codes, dates, paths and addresses are no words; one letter alone is none either.
      {"codice 2a, A1, art12b, e/o, a x", {"codice"}},
      {"nome.cognome@comune.it scrive", {"scrive"}},
      {"www.comune.prato.it e https://appalti.it/bando", {}},
      {"abc\xFF" "def \xC3", {"abc", "def"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Words(c.text, spell::WordsOf(c.text)), c.words);
  }
}

TEST(SpellWordsTest, CountsCharactersAndTellsWhatFollows) {
  // The opening "è" is a single letter and so gives no span, which leaves già, po, art and fine.
  // Counted in code points from 0, già runs from 2 to 5 exclusive; in bytes it would start at 3,
  // as "è" takes two.
  const std::string text = "\u00e8 gi\u00e0 po' art. fine";
  const std::vector<spell::WordSpan> spans = spell::WordsOf(text);
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0].CharBegin, 2u);  // "già": code points, not bytes
  EXPECT_EQ(spans[0].CharEnd, 5u);
  // The span of "po" stops before the apostrophe, so this flag is what tells it from a bare "po".
  EXPECT_TRUE(spans[1].ApostropheFollows);
  EXPECT_FALSE(spans[1].DotFollows);
  EXPECT_TRUE(spans[2].DotFollows);
  EXPECT_EQ(spans[3].CharBegin, 15u);
  // Both U+2019 and U+02BC become the ASCII apostrophe.
  EXPECT_EQ(spell::DictionaryForm("l\u2019ente d\u02BCora"), "l'ente d'ora");
}

// A speller over the installed dictionary, with a personal list in a folder of its own.
class SpellerTest : public ::testing::Test {
 protected:
  // The body runs after both members are built, so config already has its folder. The personal
  // list path comes from this variable, and the tests open their spellers only once it is set.
  SpellerTest() { environment.Set("XDG_CONFIG_HOME", config.Path().string()); }
  ScopedEnvironment environment;
  TempDir config{"spell"};
};

TEST_F(SpellerTest, JudgesItalianWordsAsTheDictionaryKnowsThem) {
  struct Case {
    std::string text;
    std::vector<std::string> misspelt;
  };
  // A misspelt word comes back whole and as written, elision included: "d'apalto", not "apalto".
  // Neighbours count too: "dell" is wrong without its apostrophe, and "Lgs" is wrong alone though
  // "D.Lgs." passes.
  const Case cases[] = {
      {"Dell'articolo, l'appaltatore e sull'importo quest'ultimo", {}},
      {"L\u2019appaltatore dell\u2019articolo un\u2019opera", {}},
      {"L'APPALTATORE DELL'APPALTO", {}},
      {"citt\u00e0, perch\u00e9, pi\u00f9, gi\u00e0", {}},
      {"Ai sensi del D.Lgs. 50/2016 e ss.mm.ii., art. 3 ecc.", {}},
      {"un po' di lavoro", {}},
      {"fine.Inizio", {}},
      {"pari all'1 per mille, al netto dell'I.V.A.", {}},
      {"l'appaltatroe", {"l'appaltatroe"}},
      {"perch\u00e8 qual'\u00e8", {"perch\u00e8", "qual'\u00e8"}},
      {"dell articolo", {"dell"}},
      {"il contratto d'apalto", {"d'apalto"}},
      {"Lgs e D.Prs.", {"Lgs", "D.Prs"}},
  };
  const std::unique_ptr<spell::Speller> speller = spell::OpenItalianSpeller();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Words(c.text, speller->MisspeltWords(c.text)), c.misspelt);
  }
}

TEST_F(SpellerTest, SuggestsCorrections) {
  const std::unique_ptr<spell::Speller> speller = spell::OpenItalianSpeller();
  const std::vector<std::string> appaltatore = speller->Suggestions("appaltatroe");
  // An empty list must end the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(appaltatore.empty());
  EXPECT_EQ(appaltatore.front(), "appaltatore");
  EXPECT_LE(appaltatore.size(), 8u);
  EXPECT_EQ(speller->Suggestions("perch\u00e8").front(), "perch\u00e9");
  // A typographic apostrophe is the dictionary's own.
  const std::vector<std::string> articolo = speller->Suggestions("dell\u2019articlo");
  // The query has U+2019 but the suggestion is spelt with the ASCII apostrophe. Its rank is left
  // open, so the whole list is searched.
  EXPECT_NE(std::find(articolo.begin(), articolo.end(), "dell'articolo"), articolo.end());
}

TEST_F(SpellerTest, PersonalWordsAreSharedThroughTheFileAndIgnoredOnesAreNot) {
  const std::string text = "Sgarbozzi e Quarnetti e Tribolini";
  auto first = spell::OpenItalianSpeller();
  auto second = spell::OpenItalianSpeller();
  ASSERT_EQ(first->MisspeltWords(text).size(), 3u);
  second->AddToPersonalList("Quarnetti");
  first->AddToPersonalList("Sgarbozzi");
  first->AddToPersonalList("Sgarbozzi");
  first->Ignore("Tribolini");
  EXPECT_EQ(Words(text, first->MisspeltWords(text)), std::vector<std::string>{"Quarnetti"})
      << "a word another speller added reaches this one at its next load";
  // The first speller's addition must keep the line the second one wrote, although the first still
  // reports that word. The repeated addition leaves one line.
  EXPECT_EQ(ReadFile(first->PersonalListPath()), "Quarnetti\nSgarbozzi\n");
  EXPECT_EQ(first->PersonalListPath(), (config.Path() / "pattario" / "parole.txt").string());
  auto later = spell::OpenItalianSpeller();
  // Ignore holds only for the speller it was called on: a new one takes two words from the file
  // and reports the third.
  EXPECT_EQ(Words(text, later->MisspeltWords(text)), std::vector<std::string>{"Tribolini"});
}

TEST_F(SpellerTest, AWordListThatCannotBeWrittenKeepsTheWordUnknown) {
  // A regular file stands where the configuration folder would be, so no folder can be made below
  // it. This fails even for root, whom permission bits would not stop.
  const std::filesystem::path notAFolder = config.Path() / "file";
  std::ofstream(notAFolder) << "x";
  environment.Set("XDG_CONFIG_HOME", notAFolder.string());
  auto speller = spell::OpenItalianSpeller();
  EXPECT_THROW(speller->AddToPersonalList("Sgarbozzi"), FileError);
  // The failed write must not leave the word accepted in memory either.
  EXPECT_EQ(speller->MisspeltWords("Sgarbozzi").size(), 1u);
}

TEST_F(SpellerTest, AMissingDictionarySaysWhatToInstall) {
  environment.Set("DICPATH", config.Path().string());
  try {
    spell::OpenItalianSpeller();
    // FAIL returns from the test instead of throwing, so the handler below does not swallow it.
    FAIL() << "no dictionary in " << config.Path();
  } catch (const spell::SpellingUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("hunspell-it"), std::string::npos) << e.what();
  }
}

struct SpellRun {
  int status = -1;
  std::string out, err;
};

SpellRun RunSpell(const TempArticleDb& db, const std::string& environment = {}) {
  const std::string errPath = (db.Dir() / "stderr.txt").string();
  // The inner redirection sends stderr to a file, so that the listing and the messages can be
  // checked apart. The extra assignments follow env and reach only this run; the database folder
  // doubles as configuration home.
  const CommandResult result = RunCommand("{ env XDG_CONFIG_HOME='" + db.Dir().string() + "' " + environment + " " +
                                          PATTARIO_CLI + " --db '" + db.Path() + "' spell 2>'" + errPath + "'; }");
  return {result.status, result.output, ReadFile(errPath)};
}

TEST(SpellCliTest, ListsEveryMisspeltWordOncePerArticleInRecordOrder) {
  TempArticleDb db({
      {2, "Consegna dei lavori", "",
       "{\\rtf1\\ansi L'appaltatroe consegna {\\b dell\\u8217\\'3farticolo} la {\\i citt\\'e0}; "
       "l'appaltatroe paga.\\par perch\\'e8}",
       1, "Disposizioni"},
      {1, "Ogetto dell'appalto", "", "{\\rtf1\\ansi Ai sensi del D.Lgs. 50/2016.}", 1, "Disposizioni"},
  });
  const SpellRun run = RunSpell(db);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> split;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) split.push_back(line);
    return split;
  }();
  // "L'appaltatroe" and "l'appaltatroe" are one word, listed as first met.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  // rfind with position 0 looks only at the start of the line, so it tests for a prefix. The
  // misspelling is in the title, which shows that titles are checked as well as texts.
  EXPECT_EQ(lines[0].rfind("Art. 1\tOgetto\t", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("Oggetto"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("Art. 2\tL'appaltatroe\tL'appaltatore", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Art. 2\tperch\u00e8\tperch\u00e9", 0), 0u) << lines[2];
  EXPECT_EQ(run.err, "");

  std::filesystem::create_directories(db.Dir() / "pattario");
  // This is the list below the configuration home that RunSpell sets, and the next run is a new
  // process that loads it afresh.
  std::ofstream(db.Dir() / "pattario" / "parole.txt") << "Ogetto\n";
  EXPECT_EQ(RunSpell(db).out.find("Ogetto"), std::string::npos) << "the personal word list counts";

  const SpellRun missing = RunSpell(db, "DICPATH='" + db.Dir().string() + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("dizionario italiano non trovato"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace pattario::testing
