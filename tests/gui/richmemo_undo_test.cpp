// Undo and redo in RichMemo, in a real window under Xvfb: every kind of step taken back and
// put back exactly (text, attributes, alignment, the end of the text), how typing and
// deleting group into steps, the keys, loads forgetting the history and its bounds.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/richmemo.h"
#include "tests/support/gui.h"
#include "tests/support/richmemo_builders.h"

namespace pattario {
namespace {

using namespace testing;

// "Art. 12   Oneri" (0-14, break 15), centred; kArticle1 (16-83, break 84), its first 14
// characters bold; kArticle2 (85-153), justified.
RichText Article() {
  return Doc({Para({{"Art. 12   Oneri", kTitle}}, kTitle, paCenter),
              Para({{kArticle1.substr(0, 14), kBold}, {kArticle1.substr(14), kPlain}}, kPlain, paLeft),
              Para({{kArticle2, kPlain}}, kPlain, paJustify)});
}

// The article with an empty right-aligned last paragraph whose break font is not the default.
RichText ArticleWithEmptyEnd() {
  RichText document = Article();
  // With another paragraph after it, the justified paragraph now ends in a break at offset 154,
  // whose font matters. The text grows to 155 characters, so the caret of the empty last paragraph
  // is at 155.
  document.Paragraphs.back().BreakFont = kPlain;
  document.Paragraphs.push_back(Para({}, kTitle, paRight));
  return document;
}

// Public: the tables' edits work on it.
class RichMemoUndoTest : public ::testing::Test {
 public:
  void SetUp() override {
    Pango::FontDescription font;
    font.set_family("FreeSans");
    // An absolute size is in device units, not points, so the layout doesn't depend on the
    // screen's resolution.
    font.set_absolute_size(13 * PANGO_SCALE);
    memo_.SetDefaultFont(font);
    window_.add(memo_);
    window_.set_default_size(500, 300);
    window_.show_all();
    // The window is shown and its first events handled before a test begins, so the view exists on
    // screen when keys and focus reach it.
    RunPendingEvents();
  }

  // What GtkTextView does with every key typed: one user action replacing the selection.
  void Type(const std::string& text) {
    auto buffer = memo_.Buffer();
    // Steps by UTF-8 character, not by byte: "città" is five keys, though it takes six bytes.
    for (const char* c = text.c_str(); *c;) {
      const char* next = g_utf8_next_char(c);
      // The erase and the insertion share one user action, so a letter typed over a selection can
      // be taken back as one step.
      buffer->begin_user_action();
      buffer->erase_selection();
      buffer->insert_interactive_at_cursor(std::string(c, next));
      buffer->end_user_action();
      c = next;
      // Called once the user action is closed, so the hook sees the finished edit and not a
      // selection already erased with its letter still to come.
      if (afterKey_) afterKey_();
    }
  }

  // What the view's Backspace does.
  void Backspace(int times) {
    auto buffer = memo_.Buffer();
    for (int i = 0; i < times; ++i) {
      Gtk::TextIter caret = buffer->get_insert()->get_iter();
      // GTK opens a user action of its own inside backspace(), so none is opened here. With the
      // caret at offset 0 there is nothing to remove, but the hook below still runs.
      buffer->backspace(caret);
      if (afterKey_) afterKey_();
    }
  }

  // What the view's Delete does.
  void Delete(int times) {
    auto buffer = memo_.Buffer();
    for (int i = 0; i < times; ++i) {
      const Gtk::TextIter caret = buffer->get_insert()->get_iter();
      Gtk::TextIter next = caret;
      // At the end of the text the iterator can't move on, so the range is empty and the erase
      // removes nothing.
      next.forward_char();
      buffer->begin_user_action();
      buffer->erase_interactive(caret, next);
      buffer->end_user_action();
      if (afterKey_) afterKey_();
    }
  }

  void Select(int start, int length) {
    // The start goes first because the length is counted from it.
    memo_.SetSelStart(start);
    memo_.SetSelLength(length);
  }

  // Copies [start, start + length) and pastes it over [at, at + over).
  void CopyAndPaste(int start, int length, int at, int over) {
    auto clipboard = Gtk::Clipboard::get();
    Select(start, length);
    memo_.Buffer()->copy_clipboard(clipboard);
    // The target is selected after copying, so both offsets refer to the text before the paste.
    // With 16, 4, 50, 5 the four characters at 16-19 replace the five at 50-54.
    Select(at, over);
    // GTK hands over the clipboard's content asynchronously, so the paste has to be waited for. In
    // a helper a failed ASSERT leaves the helper, not the test that called it.
    ASSERT_TRUE(testing::PasteAndWait(memo_.Buffer(), clipboard));
  }

  void SendKey(guint key, guint modifiers = 0) {
    // Unlike Type, this goes through the view's own key handling, shortcuts included, so the view
    // needs the focus. The events are run here, so that the key has taken effect on return.
    gtk_test_widget_send_key(GTK_WIDGET(memo_.View().gobj()), key,
                             static_cast<GdkModifierType>(modifiers));
    RunPendingEvents();
  }

  int UndoAll() {
    int steps = 0;
    // Ends because each Undo uses up a step. The count is how many steps the history held before
    // the caret's present state.
    for (; memo_.CanUndo(); ++steps) memo_.Undo();
    return steps;
  }

  // Declared before memo_, so it is destroyed after it: the memo leaves a window that still
  // exists.
  Gtk::Window window_;
  RichMemo memo_;
  std::function<void()> afterKey_;  // called after every key Type, Backspace and Delete give
};

// ---- Every kind of step, taken back and put back ------------------------------------------

struct StepCase {
  const char* name;
  RichText document;
  // Has to amount to exactly one step: the test calls Undo once and then expects CanUndo to be
  // false.
  std::function<void(RichMemoUndoTest&)> edit;
  // Equal offsets mean a bare caret, different ones a selection. The paste over 50-54 gives 50, 55
  // when undone, the old selection, and 54, 54 when redone, after the four pasted characters.
  int undoneStart, undoneEnd;  // the selection after Undo
  int redoneStart, redoneEnd;  // after Redo
};

// Each case is compared with snapshots taken just before and just after its edit, both as a
// document and as RTF, so a difference that shows in one form alone is caught too.
TEST_F(RichMemoUndoTest, UndoRestoresEverythingAndRedoReappliesIt) {
  const int end = 154;  // the article's length
  const std::vector<StepCase> cases = {
      {"a word typed inside bold text", Article(),
       [](auto& t) {
         // Offset 20 lies within the bold characters 16-29, so the word has bold on both sides.
         // Five letters bring the caret to 25.
         t.memo_.SetSelStart(20);
         t.Type("nuovo");
       },
       20, 20, 25, 25},
      {"three Backspaces", Article(),
       [](auto& t) {
         t.memo_.SetSelStart(25);
         t.Backspace(3);
       },
       25, 25, 22, 22},
      {"three Deletes across bold and plain", Article(),
       [](auto& t) {
         // Removes 28 and 29, which are bold, and 30, which is plain, so Undo has to put back two
         // different fonts. Delete leaves the caret in place, hence 28 both ways.
         t.memo_.SetSelStart(28);
         t.Delete(3);
       },
       28, 28, 28, 28},
      {"bold text pasted over a plain selection", Article(),
       [](auto& t) { t.CopyAndPaste(16, 4, 50, 5); }, 50, 55, 54, 54},
      {"two paragraphs pasted over a selection spanning two others", Article(),
       [](auto& t) { t.CopyAndPaste(5, 20, 60, 40); }, 60, 100, 80, 80},
      {"a selection replaced by a typed letter", Article(),
       [](auto& t) {
         // 10-19 covers the title's last five characters, its break at 15 and four bold ones, so
         // the letter also joins two paragraphs. Undo has to bring back the break and both
         // alignments.
         t.Select(10, 10);
         t.Type("x");
       },
       10, 20, 11, 11},
      {"bold over a selection spanning two paragraphs", Article(),
       [](auto& t) { t.memo_.SetTextAttributes(10, 20, kBold); }, 10, 30, 10, 30},
      {"a font on every character", Article(),
       [](auto& t) { t.memo_.SetTextAttributes(0, end, Pango::FontDescription("FreeSans 9")); }, 0,
       end, 0, end},
      {"alignment over three paragraphs", Article(),
       [](auto& t) { t.memo_.SetParaAlignment(5, 100, paRight); }, 5, 105, 5, 105},
      {"alignment of an empty last paragraph", ArticleWithEmptyEnd(),
       [](auto& t) { t.memo_.SetParaAlignment(end + 1, 0, paCenter); }, end + 1, end + 1, end + 1,
       end + 1},
      {"a break typed in the middle of the centred title", Article(),
       [](auto& t) {
         // Splits the title after "Art. 12". Undo has to merge the halves into one centred
         // paragraph again.
         t.memo_.SetSelStart(7);
         t.Type("\n");
       },
       7, 7, 8, 8},
      {"Backspace joining the left paragraph to the centred title", Article(),
       [](auto& t) {
         // Offset 16 starts the second paragraph, so the character removed is the break at 15. The
         // two paragraphs differ in alignment, and Undo has to give each its own back.
         t.memo_.SetSelStart(16);
         t.Backspace(1);
       },
       16, 16, 15, 15},
      {"Delete joining the justified paragraph to the left one", Article(),
       [](auto& t) {
         // The caret stands just before the break at 84, so Delete removes the break and the caret
         // stays where it is.
         t.memo_.SetSelStart(84);
         t.Delete(1);
       },
       84, 84, 84, 84},
      {"a word typed at the end of the text", Article(),
       [](auto& t) {
         // No character or break follows offset 154, so the step ends at the very end of the text.
         t.memo_.SetSelStart(end);
         t.Type("fine");
       },
       end, end, end + 4, end + 4},
      {"a word typed into the empty last paragraph", ArticleWithEmptyEnd(),
       [](auto& t) {
         // The paragraph has no characters, just its font and right alignment, and Undo has to
         // leave it empty with both intact. Four letters from 155 end at 159, which is end + 5.
         t.memo_.SetSelStart(end + 1);
         t.Type("fine");
       },
       end + 1, end + 1, end + 5, end + 5},
      {"a break typed at the end of the text", Article(),
       [](auto& t) {
         t.memo_.SetSelStart(end);
         t.Type("\n");
       },
       end, end, end + 1, end + 1},
      {"the empty last paragraph deleted", ArticleWithEmptyEnd(),
       [](auto& t) {
         // Removes the break at 154 and with it the paragraph after it, whose font and alignment
         // Undo has to recreate.
         t.memo_.SetSelStart(end + 1);
         t.Backspace(1);
       },
       end + 1, end + 1, end, end},
      {"everything cut", ArticleWithEmptyEnd(),
       [](auto& t) {
         t.memo_.SelectAll();
         t.memo_.Buffer()->cut_clipboard(Gtk::Clipboard::get());
       },
       0, end + 1, 0, 0},
      {"an edit at two places in one user action (text dragged down)", Article(),
       [](auto& t) {
         auto buffer = t.memo_.Buffer();
         buffer->begin_user_action();
         // The later place is edited first, so offsets 0-8 still mean the same characters in the
         // erase. The caret stays at 0 throughout, hence the zeros expected below.
         buffer->insert_interactive(buffer->get_iter_at_offset(100), "Art. 12");
         buffer->erase_interactive(buffer->get_iter_at_offset(0), buffer->get_iter_at_offset(8));
         buffer->end_user_action();
       },
       0, 0, 0, 0},
      {"an edit at two places in one user action (text dragged up)", ArticleWithEmptyEnd(),
       [](auto& t) {
         auto buffer = t.memo_.Buffer();
         buffer->begin_user_action();
         buffer->insert_interactive(buffer->get_iter_at_offset(3), "\nimporto\n");
         // Offset 99 counts the nine characters just inserted, so it was 90 before, inside the
         // justified paragraph. The erase runs to the end and takes the empty last paragraph too.
         buffer->erase_interactive(buffer->get_iter_at_offset(99), buffer->end());
         buffer->end_user_action();
       },
       0, 0, 0, 0},
  };
  for (const StepCase& c : cases) {
    // Loading also empties the history, so a case can't see the steps of the one before it.
    memo_.SetRichText(c.document);
    // A known caret for the edits that don't place one. The commands on a range leave it to Undo
    // and Redo to select that range: 10, 30 for bold on 20 characters from 10.
    memo_.SetSelStart(0);
    const RichText before = memo_.GetRichText();
    const std::string beforeRtf = memo_.Rtf();
    c.edit(*this);
    const RichText after = memo_.GetRichText();
    const std::string afterRtf = memo_.Rtf();
    // An edit without effect would make before and after equal, and the comparisons below would
    // prove nothing.
    ASSERT_NE(after, before) << c.name << ": the edit changed nothing";
    ASSERT_TRUE(memo_.CanUndo()) << c.name;
    EXPECT_FALSE(memo_.CanRedo()) << c.name;
    // Twice there and back: a step stays exact after being replayed.
    for (int round = 0; round < 2; ++round) {
      memo_.Undo();
      EXPECT_EQ(memo_.GetRichText(), before) << c.name << "\nexpected:\n"
                                             << Describe(before) << "undone:\n"
                                             << Describe(memo_.GetRichText());
      EXPECT_EQ(memo_.Rtf(), beforeRtf) << c.name;
      EXPECT_FALSE(memo_.CanUndo()) << c.name << ": one step";
      ASSERT_TRUE(memo_.CanRedo()) << c.name;
      // The selection is compared in the first round alone; the text, the attributes and the RTF
      // are compared in both.
      if (round == 0) {
        EXPECT_EQ(memo_.SelStart(), c.undoneStart) << c.name;
        EXPECT_EQ(memo_.SelStart() + memo_.SelLength(), c.undoneEnd) << c.name;
      }
      memo_.Redo();
      EXPECT_EQ(memo_.GetRichText(), after) << c.name << "\nexpected:\n"
                                            << Describe(after) << "redone:\n"
                                            << Describe(memo_.GetRichText());
      EXPECT_EQ(memo_.Rtf(), afterRtf) << c.name;
      EXPECT_FALSE(memo_.CanRedo()) << c.name;
      if (round == 0) {
        EXPECT_EQ(memo_.SelStart(), c.redoneStart) << c.name;
        EXPECT_EQ(memo_.SelStart() + memo_.SelLength(), c.redoneEnd) << c.name;
      }
    }
  }
}

TEST_F(RichMemoUndoTest, TextTypedAfterUndoTakesItsNeighboursAttributesAgain) {
  // Undo leaves the buffer as the edits expect it: typing into restored bold text is bold,
  // into the restored empty right-aligned paragraph right-aligned.
  memo_.SetRichText(ArticleWithEmptyEnd());
  // Takes the bold off 16-29, so that the Undo on the next line restores attributes without
  // touching any text.
  memo_.SetTextAttributes(16, 14, kPlain);
  memo_.Undo();
  memo_.SetSelStart(20);
  Type("xy");
  TFontParams font;
  // "x" went in at 20 and "y" at 21, so this reads the second typed letter.
  memo_.GetTextAttributes(21, font);
  EXPECT_EQ(font, kBold) << Describe(font);
  memo_.SetSelStart(memo_.CharCount());
  // Opens a fifth paragraph which the Undo removes again. The count of four below shows that "z"
  // went into the restored paragraph and not into a new one.
  Type("\n");
  memo_.Undo();
  Type("z");
  EXPECT_EQ(memo_.GetRichText().Paragraphs.back().Alignment, paRight);
  EXPECT_EQ(memo_.GetRichText().Paragraphs.size(), 4u);
}

// ---- How edits group into steps -----------------------------------------------------------

struct Edit {
  // These names are scoped to Edit: Edit::kBold is a kind of edit, while a bare kBold in the tests
  // is the bold font.
  enum Kind { kType, kBackspace, kDelete, kCaret, kBold } kind;
  std::string text;  // kType
  int number = 0;    // how many keys; the caret's offset; the bold character's offset
};
Edit Typed(std::string text) { return {Edit::kType, std::move(text)}; }
Edit Backspaces(int times) { return {Edit::kBackspace, {}, times}; }
Edit Deletes(int times) { return {Edit::kDelete, {}, times}; }
Edit CaretTo(int offset) { return {Edit::kCaret, {}, offset}; }
Edit BoldAt(int offset) { return {Edit::kBold, {}, offset}; }

// Plain paragraphs, one a line.
RichText PlainDoc(const std::string& text) {
  // "uno\ndue" gives two paragraphs, "uno\n" gives "uno" and an empty one, and an empty text gives
  // a single empty paragraph.
  std::vector<Paragraph> paragraphs;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    paragraphs.push_back(Para({{text.substr(start, end - start), kPlain}}, kPlain, paLeft));
  paragraphs.push_back(Para({}, kPlain, paLeft));
  // An empty last paragraph gets no run at all rather than a run of no characters, so that it
  // compares equal to what the memo returns.
  if (start < text.size()) paragraphs.back().Runs.push_back({text.substr(start), kPlain});
  return Doc(std::move(paragraphs));
}

struct GroupingCase {
  const char* name;
  std::string text;  // plain paragraphs, caret at the end
  std::vector<Edit> edits;
  // Newest step first, ending with the text loaded. The list also fixes the number of steps: one
  // too many or too few makes the comparison fail.
  std::vector<std::string> undone;  // the text after each Undo, to the first
};

// A blank closes the word before it, and a further blank is a step by itself. "a  bc d" was typed
// as "a ", " ", "bc " and "d", so four Undos give "a  bc ", "a  ", "a " and nothing.
TEST_F(RichMemoUndoTest, TypingGroupsIntoWordsAndDeletingIntoRuns) {
  const std::vector<GroupingCase> cases = {
      {"two words: the blank ends the first", "", {Typed("uno due")}, {"uno ", ""}},
      {"three words and blanks in a row", "", {Typed("a  bc d")}, {"a  bc ", "a  ", "a ", ""}},
      {"a break ends the word typed before it", "", {Typed("uno\ndue")}, {"uno\n", ""}},
      {"accented letters are single characters", "", {Typed("città più")}, {"città ", ""}},
      {"the caret moved: a new step",
       "Capitolato",
       {Typed("ab"), CaretTo(0), Typed("cd")},
       {"Capitolatoab", "Capitolato"}},
      {"the caret moved away and back: a new step",
       "Capitolato",
       {Typed("ab"), CaretTo(0), CaretTo(12), Typed("cd")},
       {"Capitolatoab", "Capitolato"}},
      {"Backspaces in a row", "Capitolato speciale", {Backspaces(4)}, {"Capitolato speciale"}},
      {"Deletes in a row",
       "Capitolato speciale",
       {CaretTo(3), Deletes(5)},
       {"Capitolato speciale"}},
      {"Backspace after typing is a step of its own",
       "Capo",
       {Typed("xyz"), Backspaces(2)},
       {"Capoxyz", "Capo"}},
      {"typing after Backspace is a step of its own",
       "Capo",
       {Backspaces(2), Typed("xy")},
       {"Ca", "Capo"}},
      {"Backspace over a break is a step of its own",
       "uno\ndue",
       {CaretTo(5), Backspaces(1), Backspaces(1), Backspaces(1)},
       {"unoue", "uno\nue", "uno\ndue"}},
      {"deleting after the caret jumped",
       "Capitolato speciale",
       {Backspaces(2), CaretTo(3), Backspaces(2)},
       {"Capitolato specia", "Capitolato speciale"}},
      {"a command between two letters",
       "Capo",
       {Typed("x"), BoldAt(0), Typed("y")},
       {"Capox", "Capox", "Capo"}},
  };
  for (const GroupingCase& c : cases) {
    memo_.SetRichText(PlainDoc(c.text));
    // The cases without a CaretTo of their own count on starting at the end of the text.
    memo_.SetSelStart(memo_.CharCount());
    for (const Edit& e : c.edits) {
      switch (e.kind) {
        case Edit::kType:
          Type(e.text);
          break;
        case Edit::kBackspace:
          // In "uno\ndue" from offset 5 three separate calls remove "d", the break and "o". The
          // break doesn't join the deletions around it, so three Undos are needed to get back.
          Backspace(e.number);
          break;
        case Edit::kDelete:
          Delete(e.number);
          break;
        case Edit::kCaret:
          // Moving the caret ends the current step even if it comes back: after "Capitolatoab",
          // going to 0 and then to 12, the old place, still makes "cd" a new step.
          memo_.SetSelStart(e.number);
          break;
        case Edit::kBold:
          // Changes a font and no text, so undoing it shows up as the same text twice: "Capox"
          // after "y" is taken back, and "Capox" again after the bold is.
          memo_.SetTextAttributes(e.number, 1, kBold);
          break;
      }
    }
    std::vector<std::string> undone;
    // Stops after one Undo more than expected, so grouping that is too fine fails with one extra
    // entry in the list instead of a long one.
    while (memo_.CanUndo() && undone.size() <= c.undone.size()) {
      memo_.Undo();
      undone.push_back(memo_.Text());
    }
    EXPECT_EQ(undone, c.undone) << c.name;
    // The text alone wouldn't show a bold letter left behind, so the whole document is compared as
    // well.
    EXPECT_EQ(memo_.GetRichText(), PlainDoc(c.text)) << c.name;
  }
}

TEST_F(RichMemoUndoTest, CommandsThatChangeNothingAreNoSteps) {
  memo_.SetRichText(Article());
  // None of the three has an effect: 16-29 are bold already, the title is centred already, and a
  // length of 0 covers no characters.
  memo_.SetTextAttributes(16, 14, kBold);
  memo_.SetParaAlignment(0, 0, paCenter);
  memo_.SetTextAttributes(40, 0, kTitle);
  EXPECT_FALSE(memo_.CanUndo());
  memo_.SetParaAlignment(0, 0, paRight);
  // The first call is a step and its repetition is not, so the single Undo below is enough to
  // bring back the centred title.
  memo_.SetParaAlignment(0, 0, paRight);
  memo_.Undo();
  EXPECT_EQ(memo_.GetRichText(), Article());
}

// ---- The history --------------------------------------------------------------------------

TEST_F(RichMemoUndoTest, ANewStepAfterUndoForgetsWhatWasTakenBack) {
  memo_.SetRichText(Article());
  memo_.SetParaAlignment(0, 0, paRight);
  // A second step, so that two are waiting for Redo when the new one comes.
  memo_.SetTextAttributes(0, 4, kPlain);
  memo_.Undo();
  memo_.Undo();
  EXPECT_TRUE(memo_.CanRedo());
  memo_.SetSelStart(0);
  Type("x");
  EXPECT_FALSE(memo_.CanRedo());
  memo_.Redo();  // nothing to put back
  EXPECT_EQ(memo_.Text().substr(0, 5), "xArt.");
  memo_.Undo();
  EXPECT_EQ(memo_.GetRichText(), Article());
  // The two steps forgotten for Redo must not turn up on the Undo side either: the typed "x" was
  // the one step left.
  EXPECT_FALSE(memo_.CanUndo());
}

TEST_F(RichMemoUndoTest, LoadsForgetTheHistory) {
  // Written by a separate memo, so producing the RTF leaves the one under test alone.
  const std::string rtf = [] {
    RichMemo other;
    other.SetRichText(Article());
    return other.Rtf();
  }();
  const std::vector<std::pair<const char*, std::function<void(RichMemo&)>>> loads = {
      {"SetRtf", [&](RichMemo& m) { m.SetRtf(rtf); }},
      {"SetRtf of plain text", [](RichMemo& m) { m.SetRtf("Capitolato\nspeciale"); }},
      {"SetRtf of nothing", [](RichMemo& m) { m.SetRtf(""); }},
      {"SetRichText", [](RichMemo& m) { m.SetRichText(Article()); }},
      {"Clear", [](RichMemo& m) { m.Clear(); }},
  };
  for (const auto& [name, load] : loads) {
    memo_.SetRichText(Article());
    memo_.SetSelStart(20);
    Type("uno due");
    memo_.SetParaAlignment(0, 0, paRight);
    memo_.Undo();
    // Typing gave two steps, "uno " and "due", and the alignment a third, which was taken back.
    // Both directions therefore hold something for the load to forget.
    ASSERT_TRUE(memo_.CanUndo() && memo_.CanRedo()) << name;
    load(memo_);
    EXPECT_FALSE(memo_.CanUndo()) << name;
    EXPECT_FALSE(memo_.CanRedo()) << name;
    const RichText loaded = memo_.GetRichText();
    // With nothing recorded, both calls have to leave the loaded document as it is.
    memo_.Undo();
    memo_.Redo();
    EXPECT_EQ(memo_.GetRichText(), loaded) << name;
  }
}

TEST_F(RichMemoUndoTest, UndoAndRedoMarkTheTextModifiedAndSignalTheChange) {
  int changes = 0;
  memo_.SignalChanged().connect([&] { ++changes; });
  // One round with a step that changes text and one with a step that changes fonts alone, since
  // both have to mark the text modified and signal.
  for (bool textEdit : {true, false}) {
    memo_.SetRichText(Article());
    if (textEdit) {
      memo_.SetSelStart(5);
      Type("x");
    } else {
      memo_.SetTextAttributes(0, 5, kBold);
    }
    memo_.SetModified(false);  // as saving does
    // Drops the signals of the load and the edit. From here Undo and Redo must add exactly one
    // each, giving 1 and then 2.
    changes = 0;
    memo_.Undo();
    EXPECT_TRUE(memo_.Modified()) << textEdit;
    EXPECT_EQ(changes, 1) << textEdit;
    // Cleared again, or the flag left by Undo would hide a Redo that doesn't set it.
    memo_.SetModified(false);
    memo_.Redo();
    EXPECT_TRUE(memo_.Modified()) << textEdit;
    EXPECT_EQ(changes, 2) << textEdit;
  }
}

// GTK 2's view keeps the layout of the caret's line until it sees that line change; a load
// right after Undo placed the caret, before the view laid anything out, must not leave it
// showing the old line.
TEST_F(RichMemoUndoTest, ALoadRightAfterUndoLeavesTheViewConsistent) {
  int criticals = 0;
  const GLogLevelFlags level =
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
  // Captures nothing, so that it converts to the C callback GLib expects; the counter arrives
  // through the data pointer.
  auto count = [](const gchar*, GLogLevelFlags, const gchar*, gpointer data) {
    ++*static_cast<int*>(data);
  };
  const guint pango = g_log_set_handler("Pango", level, count, &criticals);
  const guint gtk = g_log_set_handler("Gtk", level, count, &criticals);
  for (const char* text : {"", "uno\ndue"}) {
    memo_.SetRichText(PlainDoc(text));
    memo_.SetSelStart(memo_.CharCount());
    Type("parola");
    // No events may run between the typing and the load: they would let the view lay out its
    // lines, and the situation under test would be gone.
    memo_.Undo();
    memo_.SetRichText(Article());
    memo_.SetSelStart(10);
    RunPendingEvents();
  }
  // The handlers point at a local counter, so they have to go before the function returns. An
  // ASSERT placed between setting and removing them could return early and leave them behind.
  g_log_remove_handler("Pango", pango);
  g_log_remove_handler("Gtk", gtk);
  EXPECT_EQ(criticals, 0);
}

TEST_F(RichMemoUndoTest, KeysUndoAndRedoInTheFocusedView) {
  // The characters are bold but the paragraph's break is plain, so the letters typed at the end
  // show which of the two they follow.
  memo_.SetRichText(Doc({Para({{"Art. ", kBold}}, kPlain, paLeft)}));
  memo_.View().grab_focus();
  memo_.SetSelStart(5);
  RunPendingEvents();
  for (guint key :
       {GDK_KEY_u, GDK_KEY_n, GDK_KEY_o, GDK_KEY_space, GDK_KEY_d, GDK_KEY_u, GDK_KEY_e})
    SendKey(key);
  ASSERT_EQ(memo_.Text(), "Art. uno due");
  // The two keys form one step: "Art. uno due" becomes "Art. uno d", and the first Ctrl+Z brings
  // both letters back.
  SendKey(GDK_KEY_BackSpace);
  SendKey(GDK_KEY_BackSpace);
  const struct {
    guint key, modifiers;
    const char* text;
  } steps[] = {
      {GDK_KEY_z, GDK_CONTROL_MASK, "Art. uno due"},
      {GDK_KEY_z, GDK_CONTROL_MASK, "Art. uno "},
      {GDK_KEY_z, GDK_CONTROL_MASK, "Art. "},
      {GDK_KEY_z, GDK_CONTROL_MASK, "Art. "},  // nothing more to take back
      {GDK_KEY_y, GDK_CONTROL_MASK, "Art. uno "},
      {GDK_KEY_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "Art. uno due"},
      {GDK_KEY_y, GDK_CONTROL_MASK, "Art. uno d"},
      {GDK_KEY_y, GDK_CONTROL_MASK, "Art. uno d"},
  };
  for (const auto& s : steps) {
    SendKey(s.key, s.modifiers);
    EXPECT_EQ(memo_.Text(), s.text) << s.key << "+" << s.modifiers;
  }
  // The typed letters took the bold of their neighbour, and got it back when put back.
  TFontParams font;
  // Offset 6 is the "n" of "uno", a letter that was typed, taken back and put back.
  memo_.GetTextAttributes(6, font);
  EXPECT_EQ(font, kBold);
  // Typing goes on at the caret Redo left.
  SendKey(GDK_KEY_x);
  EXPECT_EQ(memo_.Text(), "Art. uno dx");
  // Keys without Ctrl still type.
  SendKey(GDK_KEY_z);
  EXPECT_EQ(memo_.Text(), "Art. uno dxz");
}

TEST_F(RichMemoUndoTest, TheHistoryKeepsTheNewestStepsWithinItsBounds) {
  // Every command is a step of its own: the character at offset i % 20 made bold, then plain.
  memo_.SetRichText(Doc({Para({{"Capitolato speciale d'appalto", kPlain}}, kPlain, paLeft)}));
  // states[i] is the document after i commands, so a number of steps translates directly into an
  // index.
  std::vector<RichText> states{memo_.GetRichText()};
  for (int i = 0; i < 600; ++i) {
    // The first twenty commands make characters 0-19 bold one by one, the next twenty make them
    // plain, and so on. Each therefore changes something, as it must to count as a step.
    memo_.SetTextAttributes(i % 20, 1, (i / 20) % 2 == 0 ? kBold : kPlain);
    states.push_back(memo_.GetRichText());
  }
  // The numbers below rest on this bound, so a changed constant is reported here first.
  ASSERT_EQ(RichMemo::kUndoSteps, 500u);
  EXPECT_EQ(UndoAll(), 500);
  // 600 steps less the 500 kept leaves the first 100 beyond recall.
  EXPECT_EQ(memo_.GetRichText(), states[100]);
  for (int i = 0; i < 500; ++i) memo_.Redo();
  EXPECT_FALSE(memo_.CanRedo());
  EXPECT_EQ(memo_.GetRichText(), states[600]);

  // A bound on bytes: each step holds a paragraph of 20,000 characters twice.
  const std::string longText(20000, 'a');
  memo_.SetRichText(Doc({Para({{longText, kPlain}}, kPlain, paLeft), Para({{"b", kPlain}}, kPlain, paLeft)}));
  memo_.SetUndoLimits(RichMemo::kUndoSteps, 200000);
  states = {memo_.GetRichText()};
  for (int i = 0; i < 20; ++i) {
    memo_.SetTextAttributes(i, 1, kBold);
    states.push_back(memo_.GetRichText());
  }
  const int kept = UndoAll();
  // Two copies of 20,000 characters take at least 40,000 bytes, so no more than five steps fit in
  // 200,000. The lower limit leaves room for what a step holds besides its text.
  EXPECT_GE(kept, 3);
  EXPECT_LE(kept, 5);
  EXPECT_EQ(memo_.GetRichText(), states[20 - kept]);
  // Lowering the bounds drops the oldest steps at once; a step beyond the bound is not kept.
  memo_.SetUndoLimits(2, RichMemo::kUndoBytes);
  // The steps were all taken back just above, so none is left on the Undo side and what the new
  // limit trims is on the Redo side.
  EXPECT_EQ(UndoAll(), 0);
  for (int i = 0; i < kept; ++i) memo_.Redo();
  // The two steps nearest the present text survive, and the further calls to Redo do nothing. With
  // 4 kept, the text goes from states[16] to states[18].
  EXPECT_EQ(memo_.GetRichText(), states[20 - kept + 2]);
  memo_.SetUndoLimits(RichMemo::kUndoSteps, 1000);
  // Just 30 characters change, but the step holds their whole long paragraph, far more than 1000
  // bytes.
  memo_.SetTextAttributes(0, 30, kTitle);
  EXPECT_FALSE(memo_.CanUndo());
  // The long paragraph fills 0-19999 and its break is 20000, so 20001 is the "b".
  memo_.SetTextAttributes(20001, 1, kTitle);  // the short paragraph: a small step
  EXPECT_TRUE(memo_.CanUndo());
}

// A long session of mixed edits at pseudo-random places, some taken back on the way: every
// Undo comes back to a state the session passed through after one of its keys or commands,
// in reverse order down to the start, and Redo goes all the way forward again.
TEST_F(RichMemoUndoTest, ALongMixedSessionIsTakenBackAndPutBackExactly) {
  memo_.SetRichText(ArticleWithEmptyEnd());
  std::vector<RichText> states{memo_.GetRichText()};
  // Keys and commands without effect add no entry, so neighbouring states always differ.
  auto record = [&] {
    RichText now = memo_.GetRichText();
    if (now != states.back()) states.push_back(std::move(now));
  };
  // Undo lands on a state passed through; what came after it is gone from the history.
  auto undo = [&] {
    memo_.Undo();
    const RichText now = memo_.GetRichText();
    // Searches from the newest state back, so that of two equal documents the later one is taken.
    // If none matches, the index stops at 0 and the comparison below fails.
    std::size_t index = states.size() - 1;
    while (index > 0 && states[index] != now) --index;
    EXPECT_EQ(states[index], now) << "not a state of the session:\n" << Describe(now);
    // Keeps the list in step with the history: the next edit is recorded right after the state
    // Undo returned to.
    states.resize(index + 1);
  };
  // Typing "a\nb" makes more than one step, so Undo can land in the middle of it. Recording after
  // each key makes those states known too.
  afterKey_ = record;
  // A fixed seed repeats the same session in each run, so a failure can be reproduced.
  unsigned seed = 12345;
  auto next = [&](int below) {
    seed = seed * 1103515245u + 12345u;
    // Gives 0 to below - 1, and 0 when there is nothing to choose from. The upper bits are used
    // because the low bits of such a generator repeat after short periods.
    return below <= 0 ? 0 : static_cast<int>((seed >> 16) % static_cast<unsigned>(below));
  };
  const TFontParams fonts[] = {kPlain, kBold, kTitle, Font("Liberation Serif", 9, fsItalic)};
  // Stops at the first failure, since states and history may no longer agree after it.
  for (int i = 0; i < 300 && !HasFailure(); ++i) {
    const int count = memo_.CharCount();
    // One more than the count, so that the end of the text can be chosen as well.
    const int at = next(count + 1);
    switch (next(9)) {
      case 0:
        memo_.SetSelStart(at);
        Type(next(3) == 0 ? "a\nb" : "parola ");
        break;
      case 1:
        memo_.SetSelStart(at);
        Backspace(1 + next(3));
        break;
      case 2:
        memo_.SetSelStart(at);
        Delete(1 + next(3));
        break;
      case 3:
        // The range may run past the end of the text, which puts the end among the cases tried.
        memo_.SetTextAttributes(at, next(60), fonts[next(4)]);
        record();
        break;
      case 4:
        memo_.SetParaAlignment(at, next(100), static_cast<TParaAlignment>(next(4)));
        record();
        break;
      case 5:
        Select(at, next(80));
        Type("x");
        break;
      case 6: {  // text moved: inserted at one place, deleted at another, in one user action
        auto buffer = memo_.Buffer();
        const int other = next(count + 1);
        buffer->begin_user_action();
        // Both places were drawn from the text before this insertion, so the erase may fall
        // before, after or across the new lines.
        buffer->insert_interactive(buffer->get_iter_at_offset(at), "\ndue\n");
        // GTK turns an offset beyond the text into its end, so the range needs no clamping here.
        buffer->erase_interactive(buffer->get_iter_at_offset(other),
                                  buffer->get_iter_at_offset(other + next(40)));
        buffer->end_user_action();
        // These edits don't go through Type, Backspace or Delete, so the hook doesn't record them.
        record();
        break;
      }
      case 7:
        memo_.SetSelStart(count);
        Type("\n");
        break;
      default:
        // Takes back up to three steps; a value of 8 from next(9) leads here. The edits of later
        // rounds then start from a history with steps waiting for Redo.
        for (int undos = next(4); undos > 0 && memo_.CanUndo(); --undos) undo();
        break;
    }
  }
  memo_.SetSelStart(memo_.CharCount());
  // A new step also empties the Redo side, so redoing everything at the end has to stop exactly at
  // this text.
  Type("fine");  // the session ends with a step, not with steps taken back
  const RichText end = memo_.GetRichText();
  while (memo_.CanUndo() && !HasFailure()) undo();
  // One state left means the start was reached, which needs the whole session to fit within the
  // history's bounds.
  EXPECT_EQ(states.size(), 1u);
  EXPECT_EQ(memo_.GetRichText(), ArticleWithEmptyEnd());
  while (memo_.CanRedo()) memo_.Redo();
  EXPECT_EQ(memo_.GetRichText(), end);
}

}  // namespace
}  // namespace pattario
