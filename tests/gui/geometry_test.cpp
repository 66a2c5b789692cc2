// The windows' size: the main window opens at its designed size, can be made small enough for a
// 1366x768 laptop, and gives a change of height to its three text views; the preview window
// shrinks too. Sizes are set from outside with xdotool, under the window manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/bands.h"
#include "preview/vistastampa.h"
#include "tests/support/mainwindow_fixture.h"

// From gdkx.h, whose X11 macros would clash with the windows' member names.
extern "C" unsigned long gdk_x11_drawable_get_xid(GdkDrawable* drawable);

namespace pattario::testing {
namespace {

// Asks the window manager, as a user's drag would, for a new size of the window's client area.
bool ResizeFromOutside(Gtk::Window& window, int width, int height) {
  const std::string id = std::to_string(gdk_x11_drawable_get_xid(GDK_DRAWABLE(window.get_window()->gobj())));
  int status = -1;
  Glib::spawn_sync("", std::vector<std::string>{"xdotool", "windowsize", id, std::to_string(width), std::to_string(height)},
                   Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_STDOUT_TO_DEV_NULL | Glib::SPAWN_STDERR_TO_DEV_NULL, {},
                   nullptr, nullptr, &status);
  if (status != 0) return false;
  const bool reached = RunUntil([&] {
    return window.get_allocation().get_width() == width && window.get_allocation().get_height() == height;
  });
  if (!reached) {
    GtkRequisition least;
    gtk_widget_size_request(GTK_WIDGET(window.gobj()), &least);
    ADD_FAILURE() << "the window is " << window.get_allocation().get_width() << "x"
                  << window.get_allocation().get_height() << ", asks for at least " << least.width << "x"
                  << least.height;
  }
  return reached;
}

int Height(Gtk::Widget& widget) { return widget.get_allocation().get_height(); }

TEST(ShareHeightsTest, SharesFollowTheInitialHeights) {
  struct Case {
    int total;
    std::vector<int> shares;
  };
  const std::vector<int> heights = {234, 192, 184};
  const std::vector<int> minimums = {48, 48, 48};
  for (const Case& c : std::vector<Case>{
           {610, {234, 192, 184}},   // the initial size: each its own
           {1220, {468, 384, 368}},  // twice as tall: each twice
           {305, {117, 96, 92}},     // half
           {150, {54, 48, 48}},      // near the minimums: the smaller ones are held up
           {100, {38, 31, 31}},      // below them: in proportion still, adding up
       }) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(ShareHeights(heights, minimums, c.total), c.shares);
  }
}

class GeometryTest : public MainWindowTest {};

TEST_F(GeometryTest, MainWindowOpensAtItsSizeShrinksForALaptopAndGrowsItsEditors) {
  if (!WindowManagerRuns()) GTEST_SKIP() << "needs a window manager";
  Open(ThreeArticles());
  // The menu bar sits above the designed window: every band below keeps its place and size.
  const int menu = Height(window->MenuBar1);
  EXPECT_GT(menu, 10);
  EXPECT_EQ(window->Panel1.get_allocation().get_y(), menu);
  EXPECT_EQ(window->get_allocation().get_width(), 1145);
  EXPECT_EQ(window->get_allocation().get_height(), 819 + menu);
  EXPECT_EQ(window->Panel5.get_allocation().get_width(), 351);
  EXPECT_EQ(window->Panel4.get_allocation().get_width(), 640);
  EXPECT_EQ(window->Panel2.get_allocation().get_y(), 819 + menu - 29);
  const int editor = Height(window->RichMemo1), memo1 = Height(window->DBMemo1), memo2 = Height(window->DBMemo2);
  EXPECT_NEAR(editor, 234, 2);
  EXPECT_NEAR(memo1, 192, 2);
  EXPECT_NEAR(memo2, 184, 4);

  // A 1366x768 laptop, less the title bar and a panel: everything stays in the window.
  ASSERT_TRUE(ResizeFromOutside(*window, 1000, 700 + menu));
  EXPECT_EQ(window->Panel2.get_allocation().get_y(), 700 + menu - 29);
  EXPECT_LT(Height(window->RichMemo1), editor);
  EXPECT_LT(Height(window->DBMemo2), memo2);
  EXPECT_GE(Height(window->DBMemo2), 48);
  EXPECT_LE(window->DBMemo2.get_allocation().get_y() + Height(window->DBMemo2), 700 + menu - 29);
  EXPECT_EQ(window->Panel5.get_allocation().get_width(), 1000 - 154 - 640);

  // Taller than designed: the three views take the added height.
  ASSERT_TRUE(ResizeFromOutside(*window, 1145, 1019 + menu));
  EXPECT_GT(Height(window->RichMemo1), editor + 50);
  EXPECT_GT(Height(window->DBMemo1), memo1 + 50);
  EXPECT_GT(Height(window->DBMemo2), memo2 + 50);
  EXPECT_EQ(window->Panel2.get_allocation().get_y(), 1019 + menu - 29);
}

TEST_F(GeometryTest, PreviewWindowShrinksToAShortScreen) {
  if (!WindowManagerRuns()) GTEST_SKIP() << "needs a window manager";
  Open(ThreeArticles());
  Tstampa preview(window->Datasource1, window->ArticleWalker());
  stampa = &preview;
  ShowAndSettle(preview);
  EXPECT_EQ(preview.get_allocation().get_height(), 771);
  ASSERT_TRUE(ResizeFromOutside(preview, 728, 640));
  EXPECT_LE(preview.DBMemo1.get_allocation().get_y() + Height(preview.DBMemo1), 640);
  EXPECT_GE(Height(preview.DBMemo1), 48);
  EXPECT_LT(Height(preview.RichMemo1), 408);
  stampa = nullptr;
}

}  // namespace
}  // namespace pattario::testing
