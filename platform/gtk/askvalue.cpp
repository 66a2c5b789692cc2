/*
 * Asks the user for one text value: the free function forwards to the object ProgramDialogs()
 * returns, and the GtkDialogs method builds the box on the stack, runs it and hands back the text.
 */
#include "platform/gtk/askvalue.h"

#include <gtkmm.h>

#include "platform/gtk/dialogs.h"

namespace pattario {

std::optional<std::string> AskValue(Gtk::Window* parent, const std::string& title,
                                    const std::string& prompt) {
  return ProgramDialogs().AskValue(parent, title, prompt);
}

std::optional<std::string> GtkDialogs::AskValue(Gtk::Window* parent, const std::string& title,
                                                const std::string& prompt) {
  Gtk::Dialog box(title, true);
  if (parent) {
    box.set_transient_for(*parent);
    box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  }
  box.set_resizable(false);
  Gtk::Label label(prompt, Gtk::ALIGN_LEFT, Gtk::ALIGN_CENTER);
  Gtk::Entry entry;
  // Enter triggers the box's default response, so this depends on OK being made the default below.
  entry.set_activates_default(true);
  Gtk::VBox content(false, 6);
  content.set_border_width(8);
  content.set_size_request(280, -1);  // wide enough for the title, which the box must not cut
  content.pack_start(label, false, false, 0);
  content.pack_start(entry, false, false, 0);
  box.get_vbox()->pack_start(content, true, true, 0);
  box.add_button("_Annulla", Gtk::RESPONSE_CANCEL);
  box.add_button("_OK", Gtk::RESPONSE_OK);
  box.set_default_response(Gtk::RESPONSE_OK);
  box.show_all_children();
  // Every response but OK gives nullopt; OK on an empty entry gives an empty string, so a caller
  // can tell the two apart.
  if (box.run() != Gtk::RESPONSE_OK) return std::nullopt;
  return entry.get_text().raw();
}

}  // namespace pattario
