// Program entry: creates the windows in order, shows the main window, runs the loop.
#include <gtk/gtk.h>
#include <gtkmm.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

#include "app/pattariop.h"

namespace {

std::string KindOf(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : typeid(e).name();
}

// Start-up failed before any window: standard output gets the report, and a desktop
// user, who sees no standard output, gets the same text in a box when there is a display.
int ReportStartupFailure(const std::exception& e, bool haveDisplay) {
  std::string text = KindOf(e) + ": " + e.what();
  std::cout << text << std::endl;
  if (haveDisplay) {
    Gtk::MessageDialog box(text, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
    box.set_title("Pattario");
    box.run();
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool haveDisplay = gtk_init_check(&argc, &argv);
  if (!haveDisplay) {
    std::cout << "Gtk::Error: impossibile aprire il display" << std::endl;
    return 1;
  }
  Gtk::Main kit(argc, argv);
  std::unique_ptr<pattario::TPattarioF> mainWindow;
  try {
    mainWindow = std::make_unique<pattario::TPattarioF>();
    pattario::PattarioF = mainWindow.get();
  } catch (const std::exception& e) {
    return ReportStartupFailure(e, haveDisplay);
  }
  Gtk::Main::run(*mainWindow);
  pattario::PattarioF = nullptr;
  return 0;
}
