// Runs the GUI tests inside one toolkit instance (under xvfb-run). Listing the tests needs
// no display.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // Gtk::Main would only say "cannot open display" and end the process.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "gui_tests needs an X display: run it under\n"
                 "  xvfb-run -a -s \"-screen 0 1600x1200x24\" scripts/desktop-session.sh %s\n"
                 "(DISPLAY is %s)\n",
                 argv[0], g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "not set");
    return 2;
  }
  Gtk::Main kit(argc, argv);
  return RUN_ALL_TESTS();
}
