#include "platform/gtk/errormessage.h"

#include <gtkmm.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>

namespace pattario {

const char* const ApplicationTitle = "Pattario";

namespace {

ErrorMessageHook& Hook() {
  static ErrorMessageHook hook;
  return hook;
}

// A box over the window it speaks of, centred on it.
void PlaceOver(Gtk::Dialog& box, Gtk::Window* parent = ActiveProgramWindow()) {
  if (parent) {
    box.set_transient_for(*parent);
    box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  } else {
    box.set_position(Gtk::WIN_POS_CENTER);
  }
}

ErrorAnswer RunRealBox(const std::string& title, const std::string& text) {
  Gtk::MessageDialog box(text, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK_CANCEL, true);
  box.set_title(title);
  PlaceOver(box);
  box.set_default_response(Gtk::RESPONSE_OK);
  // Only the Cancel button ends the program: Escape and the close box answer "delete event",
  // which carries on like OK.
  return box.run() == Gtk::RESPONSE_CANCEL ? ErrorAnswer::Cancel : ErrorAnswer::Ok;
}

// Out of memory is said in words: the class's name ("std::bad_alloc") tells the user nothing.
const char* const kOutOfMemory =
    "Memoria insufficiente: l'operazione \u00e8 stata interrotta; ci\u00f2 che \u00e8 gi\u00e0 salvato "
    "resta com'era";

void HandleEscapedException() {
  try {
    throw;
  } catch (const CommandCancelled&) {
  } catch (const std::bad_alloc&) {
    ShowDefaultErrorMessage(kOutOfMemory);
  } catch (const Glib::Exception& e) {
    ShowDefaultErrorMessage(e.what());
  } catch (const std::exception& e) {
    ShowDefaultErrorMessage(e.what());
  }
}

void ShowPlainBox(const std::string& text, Gtk::Window* parent, Gtk::MessageType type) {
  if (Hook()) {
    Hook()(ApplicationTitle, text);
    return;
  }
  Gtk::MessageDialog box(text, false, type, Gtk::BUTTONS_OK, true);
  box.set_title(ApplicationTitle);
  PlaceOver(box, parent ? parent : ActiveProgramWindow());
  box.run();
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

void ShowErrorBox(const std::string& text, Gtk::Window* parent) { ShowPlainBox(text, parent, Gtk::MESSAGE_ERROR); }

void ShowInfoBox(const std::string& text, Gtk::Window* parent) { ShowPlainBox(text, parent, Gtk::MESSAGE_INFO); }

void RunInErrorFunnel(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const CommandCancelled&) {
  } catch (const std::bad_alloc&) {
    ShowDefaultErrorMessage(kOutOfMemory);
  } catch (const Glib::Exception& e) {
    ShowDefaultErrorMessage(e.what());
  } catch (const std::exception& e) {
    ShowDefaultErrorMessage(e.what());
  }
}

Gtk::Window* ActiveProgramWindow() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  GtkWindow* firstShown = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) ||
        gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL)
      continue;
    if (!active && gtk_window_is_active(window)) active = window;
    if (!firstShown && gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL)
      firstShown = window;
  }
  g_list_free(toplevels);
  GtkWindow* chosen = active ? active : firstShown;
  return chosen ? Glib::wrap(chosen) : nullptr;
}

void InstallDefaultErrorHandler() { Glib::add_exception_handler(sigc::ptr_fun(&HandleEscapedException)); }

void SetErrorMessageHook(ErrorMessageHook hook) { Hook() = std::move(hook); }

}  // namespace pattario
