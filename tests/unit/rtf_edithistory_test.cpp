// The editor's undo history without a view: steps joined as the user types and deletes,
// undone and redone in order, the redo list dropped by a new edit, the limits, and a step whose
// application fails kept in place.
#include "platform/rtf/edithistory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pattario {
namespace {

using Step = EditHistory::Step;
using Kind = EditHistory::StepKind;

// A text of one paragraph per string, with the history's changes applied to it as the editor
// applies them to its lines.
struct Lines {
  std::vector<std::string> text;
  EditHistory::Selection selection;

  EditHistory::Snapshot Snap(int first, int count) const {
    EditHistory::Snapshot snapshot;
    for (int i = first; i < first + count; ++i) {
      Paragraph paragraph;
      paragraph.Runs.push_back(TextRun{text[i], TFontParams{"Arial", 11}});
      snapshot.paragraphs.push_back(std::move(paragraph));
    }
    return snapshot;
  }
  EditHistory::Apply Applier() {
    return [this](const Step& step, std::size_t count, const EditHistory::Snapshot& with,
                  EditHistory::Selection chosen) {
      text.erase(text.begin() + step.firstLine, text.begin() + step.firstLine + static_cast<long>(count));
      std::vector<std::string> put;
      for (const Paragraph& paragraph : with.paragraphs)
        put.push_back(paragraph.Runs.empty() ? "" : paragraph.Runs.front().Text);
      text.insert(text.begin() + step.firstLine, put.begin(), put.end());
      selection = chosen;
    };
  }
  // Changes line `line` to `now` as one edit of the given kind, between the two offsets, and
  // records it.
  void Edit(EditHistory& history, int line, const std::string& now, Kind kind = Kind::Other,
            int editStart = 0, int editEnd = 0, bool wordEnded = false) {
    Step step;
    step.firstLine = line;
    step.before = Snap(line, 1);
    step.selectionBefore = selection;
    text[line] = now;
    step.after = Snap(line, 1);
    step.kind = kind;
    step.editStart = editStart;
    step.editEnd = editEnd;
    step.wordEnded = wordEnded;
    step.selectionAfter = selection = {editEnd, editEnd};
    history.Record(std::move(step));
  }
};

TEST(EditHistoryTest, TypingJoinsUntilABlankAndEachStepGoesBackAndForthInOrder) {
  EditHistory history;
  Lines lines{{"primo", ""}, {}};
  lines.Edit(history, 1, "c", Kind::Typing, 0, 1);
  lines.Edit(history, 1, "ca", Kind::Typing, 1, 2);
  lines.Edit(history, 1, "ca ", Kind::Typing, 2, 3, /*wordEnded=*/true);
  lines.Edit(history, 1, "ca s", Kind::Typing, 3, 4);
  lines.Edit(history, 0, "PRIMO");  // an edit of another kind
  EXPECT_EQ(history.UndoCount(), 3u) << "\"ca \", \"s\", then the other edit";

  const auto apply = lines.Applier();
  ASSERT_TRUE(history.Undo(apply));
  EXPECT_EQ(lines.text, (std::vector<std::string>{"primo", "ca s"}));
  ASSERT_TRUE(history.Undo(apply));
  EXPECT_EQ(lines.text[1], "ca ");
  ASSERT_TRUE(history.Undo(apply));
  EXPECT_EQ(lines.text[1], "");
  EXPECT_EQ(lines.selection.start, 0);
  EXPECT_FALSE(history.Undo(apply));

  ASSERT_TRUE(history.Redo(apply));
  ASSERT_TRUE(history.Redo(apply));
  EXPECT_EQ(lines.text[1], "ca s");
  EXPECT_EQ(lines.selection.start, 4);
  // Typing after an undo starts a step of its own and drops what could be redone.
  lines.Edit(history, 1, "ca sì", Kind::Typing, 4, 5);
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.UndoCount(), 3u);
}

TEST(EditHistoryTest, WhatJoinsTheLastStep) {
  struct Case {
    const char* what;
    Kind first, second;
    int secondStart, secondEnd;
    bool breakBetween;
    bool joined;
  };
  // The first edit ends at offset 5 (typing: 4→5; deleting: 5→6 removed, Backspace at 5).
  for (const Case& c : std::vector<Case>{
           {"typing goes on at the caret", Kind::Typing, Kind::Typing, 5, 6, false, true},
           {"typing elsewhere", Kind::Typing, Kind::Typing, 9, 10, false, false},
           {"the caret was set between", Kind::Typing, Kind::Typing, 5, 6, true, false},
           {"deleting after typing", Kind::Typing, Kind::Deleting, 4, 5, false, false},
           {"Backspace goes on before", Kind::Deleting, Kind::Deleting, 4, 5, false, true},
           {"Delete goes on in place", Kind::Deleting, Kind::Deleting, 5, 6, false, true},
           {"an edit of another kind never joins", Kind::Other, Kind::Other, 5, 6, false, false},
       }) {
    SCOPED_TRACE(c.what);
    EditHistory history;
    Lines lines{{"abcdefghij"}, {}};
    if (c.first == Kind::Typing)
      lines.Edit(history, 0, "abcdXefghij", Kind::Typing, 4, 5);
    else
      lines.Edit(history, 0, "abcdeghij", c.first, 5, 6);
    if (c.breakBetween) history.BreakJoining();
    lines.Edit(history, 0, lines.text[0] + "!", c.second, c.secondStart, c.secondEnd);
    EXPECT_EQ(history.UndoCount(), c.joined ? 1u : 2u);
  }
}

TEST(EditHistoryTest, AnEditThatChangedNothingIsNotKept) {
  EditHistory history;
  Lines lines{{"uguale"}, {}};
  lines.Edit(history, 0, "uguale");
  EXPECT_FALSE(history.CanUndo());
}

TEST(EditHistoryTest, LimitsDropTheOldestStepsThenTheFarthestRedo) {
  EditHistory history;
  Lines lines{{"0"}, {}};
  for (int i = 1; i <= 6; ++i) lines.Edit(history, 0, std::to_string(i));
  history.SetLimits(4, EditHistory::kBytes);
  EXPECT_EQ(history.UndoCount(), 4u);
  const auto apply = lines.Applier();
  while (history.Undo(apply)) {
  }
  EXPECT_EQ(lines.text[0], "2") << "the two oldest steps are gone";

  // The bytes: a long paragraph fills the limit by itself; older steps go first.
  EditHistory small;
  Lines text{{"a"}, {}};
  text.Edit(small, 0, "b");
  const std::size_t oneStep = small.Bytes();
  small.SetLimits(EditHistory::kSteps, oneStep * 3);
  text.Edit(small, 0, "c");
  text.Edit(small, 0, std::string(oneStep * 3, 'x'));
  EXPECT_LE(small.Bytes(), oneStep * 3);
  EXPECT_EQ(small.UndoCount(), 0u) << "a step larger than the limit keeps nothing";
  text.text[0] = "d";
  text.Edit(small, 0, "e");
  text.Edit(small, 0, "f");
  EXPECT_EQ(small.UndoCount(), 2u);
  ASSERT_TRUE(small.Undo(text.Applier()));
  ASSERT_TRUE(small.Undo(text.Applier()));
  small.SetLimits(1, oneStep * 3);
  EXPECT_EQ(small.RedoCount(), 1u);
  ASSERT_TRUE(small.Redo(text.Applier()));
  EXPECT_EQ(text.text[0], "e") << "the redo nearest to the present stays";
  EXPECT_FALSE(small.CanRedo());
}

TEST(EditHistoryTest, AStepThatCannotBePutBackStaysWhereItWas) {
  EditHistory history;
  Lines lines{{"prima"}, {}};
  lines.Edit(history, 0, "dopo");
  const EditHistory::Apply failing = [](const Step&, std::size_t, const EditHistory::Snapshot&,
                                        EditHistory::Selection) { throw std::runtime_error("no"); };
  EXPECT_THROW(history.Undo(failing), std::runtime_error);
  EXPECT_EQ(history.UndoCount(), 1u);
  EXPECT_FALSE(history.CanRedo());
  ASSERT_TRUE(history.Undo(lines.Applier()));
  EXPECT_EQ(lines.text[0], "prima");
}

}  // namespace
}  // namespace pattario
