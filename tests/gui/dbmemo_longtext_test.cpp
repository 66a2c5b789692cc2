// The bound memos show a long field by its head until the user reaches for the memo; the
// text they hold, store and compare is always the whole field.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/mainwindow_fixture.h"

namespace pattario::testing {
namespace {

// Raw RTF as the writer stores it: one unbroken line, here with two- and three-byte
// characters at every offset, so that any cut could fall inside one.
std::string LongOneLineRtf(const std::string& word, std::size_t bytes) {
  std::string body;
  for (int i = 0; body.size() < bytes; ++i)
    body += "\\f0\\fs22 " + word + " citt\xc3\xa0 \xe2\x82\xac" + std::string(i % 3, 'x') + " \\par ";
  return Rtf(body);
}

// Equality of long texts, reported by size and first difference rather than in full.
::testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", first difference at " << at << ": \""
                                       << actual.substr(at, 40) << "\" instead of \""
                                       << expected.substr(at, 40) << "\"";
}

class LongMemoTest : public MainWindowTest {
 protected:
  void SetUp() override {
    Open({{1, "Primo", LongOneLineRtf("uno", 60000), LongOneLineRtf("memo uno", 60000), 1, "Capo"},
          {2, "Secondo", LongOneLineRtf("due", 80000), Rtf("corto"), 1, "Capo"}});
    Press(nbFirst);
  }
  std::string Shown(DBMemo& memo) { return memo.ShownText(); }
};

TEST_F(LongMemoTest, HoldsTheWholeFieldWhileShowingItsHead) {
  for (int pass = 0; pass < 2; ++pass) {
    const int number = window->ZTable1.FieldByName("NumArti").AsInteger();
    EXPECT_TRUE(SameText(window->DBMemo1.Text(), *db->Column(number, "TestoArti")));
    EXPECT_TRUE(window->DBMemo1.HoldsTail());
    EXPECT_LT(Shown(window->DBMemo1).size(), 20000u);
    EXPECT_EQ(window->DBMemo1.Text().compare(0, Shown(window->DBMemo1).size(), Shown(window->DBMemo1)), 0);
    EXPECT_TRUE(SameText(window->DBMemo2.Text(), *db->Column(number, "testomemo")));
    EXPECT_FALSE(window->HasPendingChanges());
    Press(nbNext);
  }
  // Moving about changed nothing that is stored.
  EXPECT_TRUE(SameText(*db->Column(1, "TestoArti"), LongOneLineRtf("uno", 60000)));
  EXPECT_TRUE(SameText(*db->Column(2, "TestoArti"), LongOneLineRtf("due", 80000)));
}

TEST_F(LongMemoTest, ReachingForTheMemoShowsTheWholeText) {
  const std::string field = *db->Column(1, "TestoArti");
  const std::vector<std::pair<std::string, std::function<void(DBMemo&)>>> reaches = {
      {"focus", [](DBMemo& memo) { memo.View().grab_focus(); }},
      {"wheel", [](DBMemo& memo) {
         GdkEvent* event = gdk_event_new(GDK_SCROLL);
         event->scroll.window = GDK_WINDOW(g_object_ref(memo.View().get_window(Gtk::TEXT_WINDOW_TEXT)->gobj()));
         event->scroll.direction = GDK_SCROLL_DOWN;
         gtk_widget_event(GTK_WIDGET(memo.View().gobj()), event);
         gdk_event_free(event);
       }},
      {"scroll bar", [](DBMemo& memo) {
         GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
         event->button.window = GDK_WINDOW(g_object_ref(memo.get_vscrollbar()->get_window()->gobj()));
         event->button.button = 1;
         gtk_widget_event(GTK_WIDGET(memo.get_vscrollbar()->gobj()), event);
         gdk_event_free(event);
       }},
  };
  for (const auto& [name, reach] : reaches) {
    SCOPED_TRACE(name);
    window->Button2.grab_focus();
    Press(nbLast);
    Press(nbFirst);
    ASSERT_TRUE(window->DBMemo1.HoldsTail());
    reach(window->DBMemo1);
    RunPendingEvents();
    EXPECT_FALSE(window->DBMemo1.HoldsTail());
    EXPECT_TRUE(SameText(Shown(window->DBMemo1), field));
    EXPECT_FALSE(window->HasPendingChanges());
  }
}

TEST_F(LongMemoTest, TypingAfterTheWholeTextIsStoredWhole) {
  window->DBMemo1.View().grab_focus();
  RunPendingEvents();
  auto buffer = window->DBMemo1.View().get_buffer();
  buffer->insert_interactive(buffer->end(), " aggiunto", true);
  RunPendingEvents();
  Press(nbNext);  // posts the changed field alone (the post button also stores the editor)
  EXPECT_TRUE(SameText(*db->Column(1, "TestoArti"), LongOneLineRtf("uno", 60000) + " aggiunto"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(LongMemoTest, CommandsAndPostsOfOtherFieldsKeepTheHeldText) {
  // A changed title posted by a move: the long texts go back exactly as they were.
  window->DBEdit2.set_text("Primo rinominato");
  RunPendingEvents();
  Press(nbNext);
  Press(nbFirst);
  EXPECT_EQ(*db->Column(1, "DesArti"), "Primo rinominato");
  EXPECT_TRUE(SameText(*db->Column(1, "TestoArti"), LongOneLineRtf("uno", 60000)));
  EXPECT_TRUE(SameText(*db->Column(1, "testomemo"), LongOneLineRtf("memo uno", 60000)));
  // "RTF to DBMemo" replaces the field: the memo holds the new text whole, nothing of the old.
  Click(window->btnRTFtoMemo);
  EXPECT_TRUE(SameText(window->DBMemo2.Text(), window->RichMemo1.Rtf()));
}

// A 326 KB field of one unbroken line, once clicked, reads like a short one: wrapped, with a
// scroll bar, its end in view after Ctrl+End; what is copied, typed and stored is the field.
TEST_F(LongMemoTest, AVeryLongLineIsWrappedAndScrollsToItsEnd) {
  const std::string field = LongOneLineRtf("lungo", 326 * 1024);
  db->Exec("UPDATE pattcga SET TestoArti = '" + field + "' WHERE NumArti = 2");
  Press(nbRefresh);
  Press(nbLast);
  DBMemo& memo = window->DBMemo1;
  memo.View().grab_focus();
  ASSERT_TRUE(RunUntil([&] { return !memo.HoldsTail(); }));
  EXPECT_TRUE(SameText(memo.Text(), field));
  EXPECT_TRUE(SameText(Shown(memo), field));
  gtk_bindings_activate(GTK_OBJECT(memo.View().gobj()), GDK_End, GDK_CONTROL_MASK);  // Ctrl+End's binding
  Gtk::Adjustment& down = *memo.get_vadjustment();
  ASSERT_TRUE(RunUntil([&] {
    return down.get_upper() > 10 * down.get_page_size() &&
           down.get_value() >= down.get_upper() - down.get_page_size() - 1;
  }, std::chrono::seconds(20)))
      << down.get_value() << " of " << down.get_upper() << ", page " << down.get_page_size() << ", caret at "
      << memo.View().get_buffer()->get_insert()->get_iter().get_offset() << " of "
      << memo.View().get_buffer()->get_char_count();
  // Wrapped: nothing runs off to the right.
  Gtk::Adjustment& across = *memo.get_hadjustment();
  EXPECT_LE(across.get_upper(), across.get_page_size() + 1);
  // The caret's line is the last one, in view.
  Gdk::Rectangle visible, caret;
  memo.View().get_visible_rect(visible);
  auto buffer = memo.View().get_buffer();
  memo.View().get_iter_location(buffer->get_iter_at_mark(buffer->get_insert()), caret);
  EXPECT_GE(caret.get_y(), visible.get_y());
  EXPECT_LE(caret.get_y() + caret.get_height(), visible.get_y() + visible.get_height() + 1);

  // Copying everything gives the field itself, without the memo's breaks.
  buffer->select_range(buffer->begin(), buffer->end());
  g_signal_emit_by_name(memo.View().gobj(), "copy-clipboard");
  EXPECT_TRUE(SameText(Gtk::Clipboard::get()->wait_for_text(), field));
  // Typing at the end is stored with the field, whole.
  buffer->place_cursor(buffer->end());
  buffer->insert_interactive_at_cursor(" fine", true);
  RunPendingEvents();
  Press(nbPrior);
  EXPECT_TRUE(SameText(*db->Column(2, "TestoArti"), field + " fine"));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace pattario::testing
