// Runs the GUI tests inside one toolkit instance (under xvfb-run). Listing the tests needs
// no display.
#include <gtest/gtest.h>
#include <gtkmm.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  Gtk::Main kit(argc, argv);
  return RUN_ALL_TESTS();
}
