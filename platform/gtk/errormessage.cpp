/*
 * Turns exceptions and messages into modal boxes. An exception arrives either from a callable run
 * inside RunInErrorFunnel or by escaping a signal handler into glibmm, once
 * InstallDefaultErrorHandler has been called. Both routes end in ShowDefaultErrorMessage, which
 * asks the installed Dialogs and then returns or ends the process. GTK's own version of the box is
 * GtkDialogs::Box.
 */
#include "platform/gtk/errormessage.h"

#include <gtkmm.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <new>

#include "platform/gtk/dialogs.h"

namespace pattario {

const char* const ApplicationTitle = "Pattario";

namespace {

// A box over the window it speaks of, centred on it.
void PlaceOver(Gtk::Dialog& box, Gtk::Window* parent) {
  if (parent) {
    box.set_transient_for(*parent);
    box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  } else {
    box.set_position(Gtk::WIN_POS_CENTER);
  }
}

// Out of memory is said in words: the class's name ("std::bad_alloc") tells the user nothing.
const char* const kOutOfMemory =
    "Memoria insufficiente: l'operazione \u00e8 stata interrotta; ci\u00f2 che \u00e8 gi\u00e0 salvato "
    "resta com'era";

// Rethrows the exception being handled to sort it by type, so it may only run while one is in
// flight, as when glibmm calls it. A cancelled command ends silently. bad_alloc must come before
// std::exception, its base, or its bare name would be shown. A type not listed leaves the function
// again.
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

}  // namespace

std::string DefaultErrorText(const std::string& errorText) {
  std::string text = errorText;
  // "Disk full" becomes "Disk full.", a text already ending in a full stop keeps just that one,
  // and an empty text becomes ".".
  if (text.empty() || text.back() != '.') text += '.';
  return text + "\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.";
}

void ShowDefaultErrorMessage(const std::string& errorText) {
  ErrorAnswer answer = ProgramDialogs().Box(BoxKind::DefaultError, ActiveProgramWindow(), DefaultErrorText(errorText));
  if (answer == ErrorAnswer::Cancel) {
    // _exit runs no destructors or exit handlers and flushes no streams, so pending output would
    // be lost without this.
    std::cout.flush();
    _exit(1);  // ends at once, as asked: no further handler runs
  }
}

void ShowErrorBox(const std::string& text, Gtk::Window* parent) {
  ProgramDialogs().Box(BoxKind::Error, parent ? parent : ActiveProgramWindow(), text);
}

void ShowInfoBox(const std::string& text, Gtk::Window* parent) {
  ProgramDialogs().Box(BoxKind::Info, parent ? parent : ActiveProgramWindow(), text);
}

ErrorAnswer GtkDialogs::Box(BoxKind kind, Gtk::Window* parent, const std::string& text) {
  if (kind != BoxKind::DefaultError) {
    Gtk::MessageDialog box(text, false, kind == BoxKind::Error ? Gtk::MESSAGE_ERROR : Gtk::MESSAGE_INFO,
                           Gtk::BUTTONS_OK, true);
    box.set_title(ApplicationTitle);
    PlaceOver(box, parent);
    box.run();
    return ErrorAnswer::Ok;
  }
  Gtk::MessageDialog box(text, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK_CANCEL, true);
  box.set_title(ApplicationTitle);
  PlaceOver(box, parent);
  // Enter carries on, so ending the program takes a deliberate choice of Cancel.
  box.set_default_response(Gtk::RESPONSE_OK);
  // Only the Cancel button ends the program: Escape and the close box answer "delete event",
  // which carries on like OK.
  return box.run() == Gtk::RESPONSE_CANCEL ? ErrorAnswer::Cancel : ErrorAnswer::Ok;
}

// Sorts exceptions as HandleEscapedException does, so a type added to one belongs in the other
// too. After an error the user chose to ignore, it returns normally and the caller can't tell that
// the handler failed.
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

// Picks the parent for boxes whose caller named none; the result is null when no window qualifies,
// and it stays owned by the program.
Gtk::Window* ActiveProgramWindow() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  GtkWindow* firstShown = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    // Passes over hidden windows and popups such as menus, which can't sensibly carry a box.
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) ||
        gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL)
      continue;
    // The active window may itself be a dialog, so an error raised there appears over it.
    if (!active && gtk_window_is_active(window)) active = window;
    // Used when no window is active, for instance while another program has the focus; the type
    // hint leaves dialogs out.
    if (!firstShown && gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL)
      firstShown = window;
  }
  // Frees the list alone, not the windows in it.
  g_list_free(toplevels);
  GtkWindow* chosen = active ? active : firstShown;
  return chosen ? Glib::wrap(chosen) : nullptr;
}

void InstallDefaultErrorHandler() { Glib::add_exception_handler(sigc::ptr_fun(&HandleEscapedException)); }

}  // namespace pattario
