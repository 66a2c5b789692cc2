// Editing as on a desktop: keys to the editor, the window's own drop-down lists worked by keys,
// another window taking the focus and giving it back. A word typed and sized from the list
// outlasts a trip to another window and the next move stores it; an unmodified editor is
// loaded again when the window comes back, never after its own list; a change of size alone
// and a deletion alone are changes as typing is. Run under a window manager (the test command
// starts openbox), where focus and activation are real.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/pattariop.h"
#include "tests/support/mainwindow_fixture.h"
#include "tests/support/otherprogram.h"

namespace pattario::testing {
namespace {

bool Active(Gtk::Window& window) { return window.property_is_active().get_value(); }

// An article's two texts: the move, the post and closing store the editor into both.
constexpr const char* kTextColumns[] = {"TestoArti", "testomemo"};

class DesktopEditingTest : public MainWindowTest {
 public:
  void SetUp() override {
    if (!WindowManagerRuns())
      GTEST_SKIP() << "needs a window manager (the test command starts openbox)";
  }

  // A key pressed and released at the focus widget: the window sees it first (its keys and
  // accelerators), and an open drop-down list takes it (the list holds the grab).
  void Key(guint key, guint modifiers = 0) {
    Gtk::Widget* focus = window->get_focus();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    gtk_test_widget_send_key(focus->gobj(), key, static_cast<GdkModifierType>(modifiers));
    RunPendingEvents();
  }
  void FocusEditor() {
    window->RichMemo1.View().grab_focus();
    RunPendingEvents();
  }
  // Drops the list down, presses the keys in it, and waits until the window has the focus back.
  void WorkTheList(Gtk::ComboBox& list, std::initializer_list<guint> keys) {
    list.popup();
    ASSERT_TRUE(RunUntil([&] { return !Active(*window); })) << "the list did not drop down";
    for (guint key : keys) Key(key);
    ASSERT_TRUE(RunUntil([&] { return Active(*window); })) << "the list stayed open";
    RunPendingEvents();
  }
  // The window closed and opened again on the same file, as when the program starts anew.
  void Reopen() {
    PattarioF = nullptr;
    window.reset();
    RunPendingEvents();
    window = std::make_unique<TPattarioF>(db->Path());
    PattarioF = window.get();
    ShowAndSettle(*window);
  }
  std::string Stored(int numArti, const char* column) {
    return db->Column(numArti, column).value_or("?");
  }
  // Both texts of the article match the pattern.
  void ExpectBothTexts(int numArti, const std::string& pattern) {
    for (const char* column : kTextColumns)
      EXPECT_TRUE(std::regex_search(Stored(numArti, column), std::regex(pattern)))
          << column << " of article " << numArti << " lacks /" << pattern
          << "/: " << Stored(numArti, column);
  }
  bool EditorHas(const std::string& words) {
    return Plain(window->RichMemo1).find(words) != std::string::npos;
  }

  OtherProgram other;
};

// A run of the size N points: \fsN*2, maybe other control words, then the text.
std::string SizedRun(int points, const std::string& text) {
  return "\\\\fs" + std::to_string(points * 2) + R"((\\[a-z]+-?[0-9]*)* ?)" + text;
}

TEST_F(DesktopEditingTest, AWordSizedFromTheListOutlastsATripAndTheNextMoveStoresIt) {
  Open(ThreeArticles());
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre") << "the active window's editor shows testomemo";

  FocusEditor();
  Key(GDK_End, GDK_CONTROL_MASK);
  Key(GDK_Return);
  TypeInto(window->RichMemo1, "Zebrawort");
  Key(GDK_Home, GDK_SHIFT_MASK);
  WorkTheList(window->ToolBar1.CBSize, {GDK_End, GDK_Up, GDK_Up, GDK_Return});  // 36, two above 72
  TFontParams params;
  window->RichMemo1.GetTextAttributes(window->RichMemo1.SelStart(), params);
  EXPECT_EQ(params.Size, 36);
  ASSERT_TRUE(other.SwitchAwayAndBack(*window));
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre\nZebrawort")
      << "coming back dropped the typed word";
  EXPECT_TRUE(window->RichMemo1.Modified());

  Press(nbPrior);
  EXPECT_TRUE(errors.empty());
  ExpectBothTexts(3, SizedRun(36, "Zebrawort"));
  ExpectBothTexts(3, "memo tre");
  EXPECT_EQ(window->DBEdit3.get_text(), "2");
  EXPECT_EQ(Plain(window->RichMemo1), "memo due");

  Reopen();
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre\nZebrawort")
      << "the stored word is not shown on a new start";
}

// testomemo changed while the editor stays as it was: typed into its memo below the editor,
// posted by "Adatta il testo per le stampe".
TEST_F(DesktopEditingTest, AnUnmodifiedEditorIsLoadedAgainOnComingBackNeverAfterItsOwnList) {
  Open(ThreeArticles());
  Gtk::TextView& memo = window->DBMemo2.View();
  memo.grab_focus();
  RunPendingEvents();
  Glib::RefPtr<Gtk::TextBuffer> buffer = memo.get_buffer();
  buffer->insert_interactive(--buffer->end(), " Quokka", true);  // before the closing brace
  Click(window->Button1);
  EXPECT_TRUE(errors.empty());
  ASSERT_NE(Stored(3, "testomemo").find("Quokka"), std::string::npos)
      << "the memo's text was not posted";
  EXPECT_FALSE(EditorHas("Quokka")) << "the editor took the memo's text before any activation";

  WorkTheList(window->ToolBar1.CBFont, {GDK_Escape});
  EXPECT_FALSE(EditorHas("Quokka")) << "closing the window's own list loaded the editor again";

  ASSERT_TRUE(other.SwitchAwayAndBack(*window));
  EXPECT_TRUE(EditorHas("Quokka"))
      << "coming back did not load the unmodified editor: " << Plain(window->RichMemo1);
  EXPECT_FALSE(window->RichMemo1.Modified());

  // What was loaded is what the next store keeps, in both texts, with what the user adds.
  FocusEditor();
  Key(GDK_End, GDK_CONTROL_MASK);
  TypeInto(window->RichMemo1, " ancora");
  Key(GDK_s, GDK_CONTROL_MASK);
  EXPECT_TRUE(errors.empty());
  ExpectBothTexts(3, "Quokka");
  ExpectBothTexts(3, "ancora");
}

TEST_F(DesktopEditingTest, ASizeChangeAloneAndADeletionAloneOutlastATripAndCtrlSStoresThem) {
  struct Case {
    const char* name;
    std::function<void()> change;  // with the caret at the end of "Zebrawort"
    std::string stored;            // what both texts then match
  };
  const std::vector<Case> cases = {
      {"a size picked from the list",
       [this] {
         Key(GDK_Home, GDK_SHIFT_MASK);
         WorkTheList(window->ToolBar1.CBSize, {GDK_End, GDK_Up, GDK_Return});  // 48
       },
       SizedRun(48, "Zebrawort")},
      {"three letters deleted",
       [this] {
         for (int i = 0; i < 3; ++i) Key(GDK_BackSpace);
       },
       "Zebraw([^o]|$)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ArticleRow> rows = ThreeArticles();
    rows[2].testomemo = Rtf("memo tre\\par Zebrawort");
    Open(rows);
    ASSERT_EQ(Plain(window->RichMemo1), "memo tre\nZebrawort");
    FocusEditor();
    Key(GDK_End, GDK_CONTROL_MASK);
    c.change();
    EXPECT_TRUE(window->RichMemo1.Modified());
    ASSERT_TRUE(other.SwitchAwayAndBack(*window));
    EXPECT_TRUE(window->RichMemo1.Modified()) << "coming back took the change away";
    Key(GDK_s, GDK_CONTROL_MASK);
    EXPECT_TRUE(errors.empty());
    ExpectBothTexts(3, c.stored);
    TearDown();
  }
}

}  // namespace
}  // namespace pattario::testing
