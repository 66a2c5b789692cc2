#pragma once
// Another program's window for the GUI tests of activation: it takes the focus from a window
// and gives it back, as a user switching programs does. Needs a window manager.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/support/gui.h"

namespace pattario::testing {

class OtherProgram {
 public:
  OtherProgram() {
    m_window.set_title("altro programma");
    m_window.set_default_size(200, 100);
  }

  // This window becomes active, then `window` again, and what its return set off is done.
  ::testing::AssertionResult SwitchAwayAndBack(Gtk::Window& window) {
    auto active = [&window] { return window.property_is_active().get_value(); };
    m_window.present();
    if (!RunUntil([&] { return !active(); }))
      return ::testing::AssertionFailure() << "the window stayed active";
    window.present();
    if (!RunUntil(active)) return ::testing::AssertionFailure() << "the window did not come back";
    RunPendingEvents();
    return ::testing::AssertionSuccess();
  }

 private:
  Gtk::Window m_window;
};

}  // namespace pattario::testing
