#include "platform/gtk/errormessage.h"

#include <gtkmm.h>
#include <unistd.h>

#include <exception>
#include <iostream>

namespace pattario {

const char* const ApplicationTitle = "Pattario";

namespace {

ErrorMessageHook& Hook() {
  static ErrorMessageHook hook;
  return hook;
}

ErrorAnswer RunRealBox(const std::string& title, const std::string& text) {
  Gtk::MessageDialog box(text, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK_CANCEL, true);
  box.set_title(title);
  return box.run() == Gtk::RESPONSE_OK ? ErrorAnswer::Ok : ErrorAnswer::Cancel;
}

void HandleEscapedException() {
  try {
    throw;
  } catch (const Glib::Exception& e) {
    ShowDefaultErrorMessage(e.what());
  } catch (const std::exception& e) {
    ShowDefaultErrorMessage(e.what());
  }
}

}  // namespace

std::string DefaultErrorText(const std::string& errorText) {
  std::string text = errorText;
  if (text.empty() || text.back() != '.') text += '.';
  return text + "\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.";
}

void ShowDefaultErrorMessage(const std::string& errorText) {
  std::string text = DefaultErrorText(errorText);
  ErrorAnswer answer = Hook() ? Hook()(ApplicationTitle, text) : RunRealBox(ApplicationTitle, text);
  if (answer == ErrorAnswer::Cancel) {
    std::cout.flush();
    _exit(1);  // ends at once, as asked: no further handler runs
  }
}

void ShowErrorBox(const std::string& text) {
  if (Hook()) {
    Hook()(ApplicationTitle, text);
    return;
  }
  Gtk::MessageDialog box(text, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
  box.set_title(ApplicationTitle);
  box.run();
}

void InstallDefaultErrorHandler() { Glib::add_exception_handler(sigc::ptr_fun(&HandleEscapedException)); }

void SetErrorMessageHook(ErrorMessageHook hook) { Hook() = std::move(hook); }

}  // namespace pattario
