// "Modifica testo per Fortes": the editor's plain lines into DBMemo1 and their count for Label4.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prep/fortes.h"

namespace {

using pattario::prep::FortesText;
using pattario::prep::PlainTextForFortes;

struct Case {
  const char* name;
  std::vector<std::string> lines;
  std::size_t count;
  std::string text;
};

TEST(PrepFortes, TableOfTexts) {
  const std::vector<Case> cases = {
      {"empty_editor", {}, 0, ""},
      {"one_line", {"Oneri"}, 1, "Oneri"},
      // An editor text of three lines ending with a line break: three lines.
      {"three_lines", {"Art. 1", "Le opere", "sono appaltate."}, 3,
       "Art. 1\nLe opere\nsono appaltate."},
      {"empty_lines_inside", {"a", "", "b"}, 3, "a\n\nb"},
      {"one_empty_line", {""}, 1, ""},
      {"trailing_empty_line", {"a", ""}, 2, "a\n"},
      // Accented letters come as the letters themselves: no escape, no control word.
      {"accents", {"Citt\xC3\xA0 di Roma", "perch\xC3\xA9 \xE2\x82\xAC 10"}, 2,
       "Citt\xC3\xA0 di Roma\nperch\xC3\xA9 \xE2\x82\xAC 10"},
      // Backslashes and braces typed by the user are plain characters of the line.
      {"rtf_characters", {"a\\par {b}"}, 1, "a\\par {b}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FortesText result = PlainTextForFortes(c.lines);
    EXPECT_EQ(result.lineCount, c.count);
    EXPECT_EQ(result.text, c.text);
  }
}

TEST(PrepFortes, TwiceGivesTheSameText) {
  std::vector<std::string> lines = {"uno", "due", "tre"};
  FortesText first = PlainTextForFortes(lines);
  FortesText second = PlainTextForFortes(lines);
  EXPECT_EQ(first.text, second.text);
  EXPECT_EQ(first.lineCount, second.lineCount);
}

}  // namespace
