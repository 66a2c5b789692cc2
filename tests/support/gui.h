#pragma once
// Helpers for GUI tests: let the toolkit handle what is pending.
#include <gtkmm.h>

#include <chrono>
#include <thread>

namespace pattario::testing {

inline void RunPendingEvents(std::chrono::milliseconds settle = std::chrono::milliseconds(20)) {
  auto until = std::chrono::steady_clock::now() + settle;
  do {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < until);
}

}  // namespace pattario::testing
