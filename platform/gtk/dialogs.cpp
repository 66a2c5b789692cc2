/*
 * Holds the one pointer that decides who answers the program's dialogs, with GTK's as the
 * fallback, and two of GTK's simpler answers.
 */
#include "platform/gtk/dialogs.h"

namespace pattario {

namespace {

Dialogs*& Installed() {
  static Dialogs* installed = nullptr;
  return installed;
}

}  // namespace

Dialogs& ProgramDialogs() {
  // The pointer is looked up on every call, so an installation takes effect from the next question
  // on.
  static GtkDialogs gtk;
  return Installed() ? *Installed() : gtk;
}

Dialogs* InstallDialogs(Dialogs* dialogs) {
  Dialogs* replaced = Installed();
  Installed() = dialogs;
  return replaced;
}

int GtkDialogs::RunModal(Gtk::Dialog& dialog) { return dialog.run(); }

bool GtkDialogs::ConfirmDelete(Gtk::Window* parent, const std::string& question) {
  Gtk::MessageDialog box(question, false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_OK_CANCEL, true);
  box.set_title("Conferma");
  if (parent) box.set_transient_for(*parent);
  return box.run() == Gtk::RESPONSE_OK;
}

}  // namespace pattario
