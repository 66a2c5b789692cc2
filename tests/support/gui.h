#pragma once
// Helpers for GUI tests: let the toolkit handle what is pending, or run it until something
// observable has happened.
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

// Runs the toolkit until the condition holds or the time is up; answers the condition.
template <class Condition>
bool RunUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Pastes the clipboard into the buffer at its selection, and runs the toolkit until the paste
// is done: the text arrives asynchronously, even from this process's own clipboard.
inline bool PasteAndWait(const Glib::RefPtr<Gtk::TextBuffer>& buffer,
                         const Glib::RefPtr<Gtk::Clipboard>& clipboard) {
  bool done = false;
  sigc::connection watch = buffer->signal_paste_done().connect(
      [&](const Glib::RefPtr<Gtk::Clipboard>&) { done = true; });
  buffer->paste_clipboard(clipboard);
  const bool pasted = RunUntil([&] { return done; });
  watch.disconnect();
  return pasted;
}

// From gdkx.h, whose X11 macros (Button1...) would clash with the windows' member names.
extern "C" gboolean gdk_x11_screen_supports_net_wm_hint(GdkScreen* screen, GdkAtom property);

// A window manager runs on the display (the test command starts openbox).
inline bool WindowManagerRuns() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_x11_screen_supports_net_wm_hint(
                       screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

// Shows the window and, where a window manager runs, waits until it is the active window, so
// that its activation has come and gone before the test acts.
inline void ShowAndSettle(Gtk::Window& window) {
  window.show();
  if (WindowManagerRuns()) RunUntil([&] { return window.property_is_active().get_value(); });
  RunPendingEvents();
}

}  // namespace pattario::testing
