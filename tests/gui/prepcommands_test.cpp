// "Adatta il testo per le stampe" and "Modifica testo per Fortes" on a real record.
#include <gtest/gtest.h>

#include "tests/support/mainwindow_fixture.h"

namespace pattario {
namespace {

using testing::ArticleRow;
using testing::MainWindowTest;
using testing::Rtf;

// "città di" as the editor exports it, with an empty line in between.
const std::string kExported = Rtf("citt\\u224  di\\par \\f1\\fs20  \\f0\\fs22 \\par perch\\u233 .\\par ");

// Adds nothing to the base fixture. The tests press the main window's own buttons and then compare
// three places: the count in Label4, the bound memo on screen and the columns in the database
// file.
class PrepCommandsTest : public MainWindowTest {};

TEST_F(PrepCommandsTest, AdaptStoresLettersInTestoArtiAndKeepsTestomemo) {
  Open({{7, "Titolo", kExported, "x \\u232  y \\u232 ", 1, "Capo"}});
  Click(window->Button1);
  // The count follows testomemo, not the editor text: the next test keeps kExported, escapes and
  // all, changes only the memo, and expects 0.
  EXPECT_EQ(window->Label4.get_text(), "3");
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  // Compared with kExported, the escapes have become UTF-8 letters, and the empty line with its
  // font switches is gone.
  EXPECT_EQ(db->Column(7, "TestoArti"), Rtf("citt\xc3\xa0 di\\par perch\xc3\xa9.\\par "));
  EXPECT_EQ(db->Column(7, "testomemo"), "x \\u232  y \\u232 ");
  EXPECT_EQ(window->DBMemo1.Text(), *db->Column(7, "TestoArti"));

  Click(window->Button1);  // a second run changes nothing
  EXPECT_EQ(db->Column(7, "TestoArti"), Rtf("citt\xc3\xa0 di\\par perch\xc3\xa9.\\par "));
  EXPECT_EQ(db->Column(7, "testomemo"), "x \\u232  y \\u232 ");
}

TEST_F(PrepCommandsTest, AdaptShowsZeroWithoutTheEscapeAndKeepsPendingChanges) {
  Open({{7, "Titolo", kExported, "nessuna lettera", 1, "Capo"}});
  int position = 0;
  window->DBEdit2.delete_text(0, -1);
  // GTK takes the insert position by reference and moves it past the new text, so it needs a
  // variable. Editing the entry leaves the record unposted when the button is pressed.
  window->DBEdit2.insert_text("Titolo nuovo", -1, position);
  Click(window->Button1);
  EXPECT_EQ(window->Label4.get_text(), "0");
  EXPECT_EQ(db->Column(7, "DesArti"), "Titolo nuovo");
}

TEST_F(PrepCommandsTest, AdaptOnAnEmptyTableStoresOneNewRecord) {
  Open({});
  Click(window->Button1);
  EXPECT_EQ(db->Count(), 1);
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
}

TEST_F(PrepCommandsTest, FortesCopiesTheEditorLinesAndCountsThem) {
  Open({{7, "Titolo", kExported, "memo", 1, "Capo"}});
  struct Case {
    std::string editorRtf;
    std::string count;
    std::string memo;
  };
  // The closing \par of the second case does not open a fourth line: three paragraphs give "3",
  // and the memo has no newline at its end.
  const Case cases[] = {
      {"", "0", ""},
      {Rtf("uno\\par due\\par citt\\u224 \\par "), "3", "uno\ndue\ncitt\xc3\xa0"},
      {Rtf("\\b grassetto\\b0  e \\i corsivo"), "1", "grassetto e corsivo"},
  };
  for (const Case& c : cases) {
    window->RichMemo1.SetRtf(c.editorRtf);
    for (int run = 0; run < 2; ++run) {  // a second press gives the same memo
      Click(window->Button5);
      EXPECT_EQ(window->Label4.get_text(), c.count) << c.editorRtf;
      EXPECT_EQ(window->DBMemo1.Text(), c.memo) << c.editorRtf;
    }
  }
  // After six presses the table is still browsing and TestoArti is as it was opened: in this state
  // the copy lives on screen only.
  EXPECT_EQ(window->ZTable1.State(), dsBrowse);
  EXPECT_EQ(db->Column(7, "TestoArti"), kExported);
}

// What becomes of the plain text after the next action.
TEST_F(PrepCommandsTest, FortesOutcomeDependsOnTheNextAction) {
  const std::vector<ArticleRow> rows = {{1, "Uno", Rtf("uno"), Rtf("memo uno"), 1, "C"},
                                        {2, "Due", kExported, Rtf("riga\\par "), 1, "C"}};
  struct Case {
    const char* name;
    bool editFirst;
    std::function<void(MainWindowTest&)> next;
    bool stored;
  };
  const Case cases[] = {
      {"browsing, then move", false, [](MainWindowTest& t) { t.Press(nbPrior); }, false},
      // The post stores what a move stores: the memo's text, the editor being untouched.
      {"editing, then post", true, [](MainWindowTest& t) { t.Press(nbPost); }, true},
      {"editing, then adapt", true, [](MainWindowTest& t) { t.Click(t.window->Button1); }, true},
      {"editing, then move", true, [](MainWindowTest& t) { t.Press(nbPrior); }, true},
      {"editing, then cancel", true, [](MainWindowTest& t) { t.Press(nbCancel); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new database and window. This also runs before the first Open, and
    // googletest runs it once more after the body, so TearDown must cope with having nothing to
    // close.
    TearDown();
    Open(rows);
    if (c.editFirst) Press(nbEdit);
    Click(window->Button5);
    EXPECT_EQ(window->DBMemo1.Text(), "riga");
    c.next(*this);
    auto stored = db->Column(2, "TestoArti");
    // The negative check says only that the plain text did not reach the column, not what the
    // column holds instead.
    if (c.stored)
      EXPECT_EQ(stored, "riga");
    else
      EXPECT_NE(stored, "riga");
  }
}

}  // namespace
}  // namespace pattario
