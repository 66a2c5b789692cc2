// "Adatta il testo per le stampe": the accent table on TestoArti, the empty-line sequence, testomemo
// kept as it is, Label4's position, and idempotence.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "prep/accents.h"

namespace {

using namespace pattario::prep;

const std::string kSeq = "\\f1\\fs20  \\f0\\fs22 \\par ";

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // TestoArti after the command
};

// ␠ in the comments marks one blank.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // The six letters, each escape with its delimiting blank then the text's own blank.
      {"a_grave", "citt\\u224  di", "citt\xC3\xA0 di"},             // città␠di
      {"e_grave", "caff\\u232  nero", "caff\xC3\xA8 nero"},         // caffè␠nero
      {"i_grave", "cos\\u236  via", "cos\xC3\xAC via"},              // così␠via
      {"o_grave", "per\\u242  poi", "per\xC3\xB2 poi"},              // però␠poi
      {"u_grave", "pi\\u249  volte", "pi\xC3\xB9 volte"},            // più␠volte
      {"e_acute", "perch\\u233  no", "perch\xC3\xA9 no"},            // perché␠no
      // Escape inside a word: the delimiting blank is not a blank of the text.
      {"inside_word", "qualit\\u224 ", "qualit\xC3\xA0"},
      {"mid_word", "Citt\\u224 della", "Citt\xC3\xA0" "della"},
      // At the start, at the end, with and without a delimiting blank.
      {"start", "\\u232  la", "\xC3\xA8 la"},
      {"start_no_blank", "\\u232\\par ", "\xC3\xA8\\par "},
      {"end_with_blank", "perch\\u233 ", "perch\xC3\xA9"},
      {"end_bare", "perch\\u233", "perch\xC3\xA9"},
      {"only_escape", "\\u224", "\xC3\xA0"},
      // Adjacent escapes.
      {"adjacent_blanks", "\\u224 \\u232 \\u236 \\u242 \\u249 \\u233 ",
       "\xC3\xA0\xC3\xA8\xC3\xAC\xC3\xB2\xC3\xB9\xC3\xA9"},
      {"adjacent_bare", "\\u224\\u232\\u233", "\xC3\xA0\xC3\xA8\xC3\xA9"},
      {"same_twice", "\\u224 \\u224 ", "\xC3\xA0\xC3\xA0"},
      // Every other escape stays: È (200), ó (243), ú (250), € (8364), the code 2330.
      {"capital_E_grave", "\\u200  la", "\\u200  la"},
      {"o_acute", "Jos\\u243  x", "Jos\\u243  x"},
      {"u_acute", "\\u250 ", "\\u250 "},
      {"euro", "10 \\u8364 ", "10 \\u8364 "},
      {"code_2330", "x\\u2330 y", "x\\u2330 y"},
      {"code_2330_end", "x\\u2330", "x\\u2330"},
      {"code_23300", "\\u23300 ", "\\u23300 "},
      {"code_2245", "\\u2245 \\u224 ", "\\u2245 \xC3\xA0"},
      {"digit_after_blank_is_text", "\\u224 5", "\xC3\xA0" "5"},
      // Not an escape: a backslash the user typed (exported as "\\") before "u224".
      {"escaped_backslash", "a\\\\u224 b", "a\\\\u224 b"},
      {"escaped_backslash_then_escape", "\\\\\\u224 b", "\\\\\xC3\xA0" "b"},
      {"upper_U", "\\U224 ", "\\U224 "},
      // The empty-line sequence: alone, twice, next to escapes.
      {"seq_alone", kSeq, ""},
      {"seq_twice", kSeq + kSeq, ""},
      {"seq_twice_between", "a\\par " + kSeq + "b\\par " + kSeq + "c", "a\\par b\\par c"},
      {"seq_after_escape", "citt\\u224 " + kSeq + "x", "citt\xC3\xA0x"},
      {"seq_before_escape", kSeq + "\\u232  x", "\xC3\xA8 x"},
      {"seq_before_bare_escape", kSeq + "\\u232\\par ", "\xC3\xA8\\par "},
      {"seq_one_blank_short", "\\f1\\fs20 \\f0\\fs22 \\par ", "\\f1\\fs20 \\f0\\fs22 \\par "},
      {"seq_other_font", "\\f2\\fs20  \\f0\\fs22 \\par ", "\\f2\\fs20  \\f0\\fs22 \\par "},
      {"seq_without_final_blank", "\\f1\\fs20  \\f0\\fs22 \\par", "\\f1\\fs20  \\f0\\fs22 \\par"},
      // Plain text (as "Modifica testo per Fortes" leaves it): only the sequence is looked for.
      {"plain_text", "Art. 1\nLe opere di cui all'appalto\n", "Art. 1\nLe opere di cui all'appalto\n"},
      {"plain_letters", "citt\xC3\xA0 di", "citt\xC3\xA0 di"},
      {"empty", "", ""},
      // Pathological texts that one pass would not settle (never the editor's export).
      {"nested_sequences", "\\f1\\fs20  " + kSeq + "\\f0\\fs22 \\par x", "x"},
      {"removal_joins_digits", "\\u22" + kSeq + "4 y", "\xC3\xA0y"},
  };
  return cases;
}

TEST(PrepAccents, TableOfTexts) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AdaptTestoArti(c.input), c.expected);
  }
}

TEST(PrepAccents, SecondRunChangesNothing) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string once = AdaptTestoArti(c.input);
    EXPECT_EQ(AdaptTestoArti(once), once);
    std::vector<std::string> second = AdaptTestoArtiStages(once);
    ASSERT_EQ(second.size(), 7u);
    for (const auto& stage : second) EXPECT_EQ(stage, once);
  }
}

TEST(PrepAccents, SecondRunChangesNothingOnRandomPieces) {
  // Texts glued from the pieces that matter: escapes, parts of the sequence, digits, blanks,
  // backslashes. Whatever the first run leaves, a second run leaves as it is.
  const std::vector<std::string> pieces = {
      "\\u224", "\\u232", "\\u233", "\\u22", "\\u", "4", "0", " ", "  ", "\\", "\\\\",
      "\\f1\\fs20  ", "\\f0\\fs22 \\par ", kSeq, "a", "\xC3\xA0", "\\par ", "{", "}"};
  std::mt19937 random(20261215);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
    std::string once = AdaptTestoArti(text);
    ASSERT_EQ(AdaptTestoArti(once), once) << "input: " << text;
    ASSERT_LE(once.size(), text.size());
  }
}

TEST(PrepAccents, TestomemoKeepsItsEscapes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AdaptTestomemo(c.input), c.input);
  }
  EXPECT_EQ(AdaptTestomemo("citt\\u224  di"), "citt\\u224  di");
}

TEST(PrepAccents, AccentTableRows) {
  ASSERT_EQ(kAccentTable.size(), 6u);
  const int codes[] = {224, 232, 236, 242, 249, 233};
  const char* letters[] = {"à", "è", "ì", "ò", "ù", "é"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(kAccentTable[i].code, codes[i]);
    EXPECT_EQ(kAccentTable[i].letter, letters[i]);
    EXPECT_EQ(kAccentTable[i].escape, "\\u" + std::to_string(codes[i]));
    EXPECT_EQ(kAccentTable[i].escape.size(), 5u);
  }
  EXPECT_EQ(kEmptyLineSequence, kSeq);
  EXPECT_EQ(kEmptyLineSequence.size(), 24u);
}

TEST(PrepAccents, EachRowReplacesOnlyItsOwnEscape) {
  const std::string all = "\\u224 \\u232 \\u236 \\u242 \\u249 \\u233 ";
  std::string text = all;
  for (const AccentRow& row : kAccentTable) {
    std::string next = ReplaceAccentEscape(text, row);
    EXPECT_EQ(next.find(row.escape), std::string::npos);
    EXPECT_NE(next.find(row.letter), std::string::npos);
    EXPECT_EQ(next.size(), text.size() - 4);  // six bytes become two
    text = next;
  }
  EXPECT_EQ(text, "àèìòùé");
}

TEST(PrepAccents, StagesInTheCommandsOrder) {
  const std::string input = "{\\rtf1\\ansi\\uc0 citt\\u224  e caff\\u232 \\par " + kSeq + "fine}";
  std::vector<std::string> stages = AdaptTestoArtiStages(input);
  ASSERT_EQ(stages.size(), 7u);
  EXPECT_EQ(stages[0], "{\\rtf1\\ansi\\uc0 città e caff\\u232 \\par " + kSeq + "fine}");
  EXPECT_EQ(stages[1], "{\\rtf1\\ansi\\uc0 città e caffè\\par " + kSeq + "fine}");
  for (int i = 2; i < 6; ++i) EXPECT_EQ(stages[i], stages[1]);
  EXPECT_EQ(stages[6], "{\\rtf1\\ansi\\uc0 città e caffè\\par fine}");
  EXPECT_EQ(AdaptTestoArti(input), stages.back());
}

TEST(PrepAccents, PathologicalTextGetsFurtherPasses) {
  // The first pass's removal joins "\u22" and "4": a second pass turns it into à.
  std::vector<std::string> stages = AdaptTestoArtiStages("\\u22" + kSeq + "4 y");
  ASSERT_EQ(stages.size(), 14u);
  EXPECT_EQ(stages[6], "\\u224 y");
  EXPECT_EQ(stages.back(), "\xC3\xA0y");
}

TEST(PrepAccents, EditorExportOfAWholeArticle) {
  // The form the editor's export writes: "\uc0", escapes with one delimiting blank.
  const std::string exported =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0{\\fonttbl{\\f0\\fswiss Sans;}{\\f1\\froman Serif;}}"
      "\\pard\\ql\\f0\\fs22 Le opere in citt\\u224  di Roma sono gi\\u224  consegnate\\par "
      "\\f1\\fs20  \\f0\\fs22 \\par "
      "\\f0\\fs22 L'impresa \\u200  tenuta a ci\\u242  che \\u232  detto: \\u8220 Perch\\u233 ?\\u8221 \\par "
      "\\f0\\fs22 Jos\\u243  Pi\\u249  \\\\u224 \\{x\\}\\par }";
  const std::string expected =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0{\\fonttbl{\\f0\\fswiss Sans;}{\\f1\\froman Serif;}}"
      "\\pard\\ql\\f0\\fs22 Le opere in città di Roma sono già consegnate\\par "
      "\\f0\\fs22 L'impresa \\u200  tenuta a ciò che è detto: \\u8220 Perché?\\u8221 \\par "
      "\\f0\\fs22 Jos\\u243  Più \\\\u224 \\{x\\}\\par }";
  EXPECT_EQ(AdaptTestoArti(exported), expected);
  EXPECT_EQ(AdaptTestoArti(expected), expected);
  EXPECT_EQ(AdaptTestomemo(exported), exported);
}

TEST(PrepAccents, Label4Position) {
  EXPECT_EQ(FirstU232Position(""), 0u);
  EXPECT_EQ(FirstU232Position("caffe"), 0u);
  EXPECT_EQ(FirstU232Position("\\u232 "), 1u);
  EXPECT_EQ(FirstU232Position("caff\\u232 "), 5u);
  EXPECT_EQ(FirstU232Position("\\u224 \\u232 x \\u232 "), 7u);  // the first one
  EXPECT_EQ(FirstU232Position("\xC3\xA0\\u232 "), 3u);            // counted in bytes
  EXPECT_EQ(FirstU232Position("\\u233 \\u242 "), 0u);
  // The position describes the text before anything changes: testomemo is kept, so it stays.
  const std::string memo = "citt\\u224  e caff\\u232  nero";
  EXPECT_EQ(FirstU232Position(memo), 18u);
  EXPECT_EQ(FirstU232Position(AdaptTestomemo(memo)), 18u);
}

}  // namespace
