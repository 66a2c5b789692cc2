/*
 * Puts up two modal boxes, one asking how to settle a conflict and one showing two texts side by
 * side. The free functions pass each call to the Dialogs that ProgramDialogs() returns, and the
 * GtkDialogs methods do the work when that is GTK's. Each box lives on the stack, and its method
 * blocks in run() until the user answers.
 */
#include "platform/gtk/conflictquestion.h"

#include <gtkmm.h>

#include "platform/gtk/dialogs.h"
#include "platform/gtk/errormessage.h"

namespace pattario {

namespace {

// Starts at 1 because GTK's own response ids are negative, so an answer here can't be mistaken for
// Escape or the close box.
enum Response { kOverwrite = 1, kReload, kCompare };

void PlaceOver(Gtk::Dialog& box, Gtk::Window* parent) {
  box.set_title(ApplicationTitle);
  if (!parent) return;
  box.set_transient_for(*parent);
  box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
}

// One side of the comparison: its title over the text, which scrolls.
Gtk::VBox& Side(const std::string& title, const std::string& text) {
  // Managed widgets belong to the container they are packed into, so the caller must pack the
  // returned box for it to be freed.
  auto* side = Gtk::manage(new Gtk::VBox(false, 4));
  auto* label = Gtk::manage(new Gtk::Label);
  // The title goes into markup, so it is escaped: a bare "&" or "<" in it would make the markup
  // invalid.
  label->set_markup("<b>" + Glib::Markup::escape_text(title) + "</b>");
  label->set_alignment(0.0, 0.5);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow);
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller->set_shadow_type(Gtk::SHADOW_IN);
  auto* view = Gtk::manage(new Gtk::TextView);
  view->set_editable(false);
  view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view->get_buffer()->set_text(text);
  scroller->add(*view);
  side->pack_start(*label, false, false, 0);
  side->pack_start(*scroller, true, true, 0);
  return *side;
}

}  // namespace

ConflictChoice AskAboutConflict(Gtk::Window* parent, const std::string& text, const std::string& detail) {
  return ProgramDialogs().AskAboutConflict(parent, text, detail);
}

void ShowComparison(Gtk::Window* parent, const TextComparison& texts) {
  ProgramDialogs().ShowComparison(parent, texts);
}

ConflictChoice GtkDialogs::AskAboutConflict(Gtk::Window* parent, const std::string& text,
                                            const std::string& detail) {
  Gtk::MessageDialog box(text, false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true);
  box.set_secondary_text(detail);
  PlaceOver(box, parent);
  box.add_button("_Sovrascrivi", kOverwrite);
  box.add_button("_Ricarica (le mie modifiche vanno negli appunti e in un file di recupero)", kReload);
  box.add_button("_Confronta", kCompare);
  box.set_default_response(kCompare);  // Enter, and the focus, on the answer that changes nothing
  switch (box.run()) {
    case kOverwrite: return ConflictChoice::Overwrite;
    case kReload: return ConflictChoice::Reload;
    case kCompare: return ConflictChoice::Compare;
    // Escape and the close box give GTK's negative delete-event id, which matches no button.
    default: return ConflictChoice::Keep;
  }
}

void GtkDialogs::ShowComparison(Gtk::Window* parent, const TextComparison& texts) {
  Gtk::Dialog box(ApplicationTitle, true);
  PlaceOver(box, parent);
  box.set_default_size(900, 600);
  Gtk::HBox sides(true, 12);
  sides.set_border_width(8);
  sides.pack_start(Side(texts.leftTitle, texts.leftText), true, true, 0);
  sides.pack_start(Side(texts.rightTitle, texts.rightText), true, true, 0);
  box.get_vbox()->pack_start(sides, true, true, 0);
  box.add_button("C_hiudi", Gtk::RESPONSE_CLOSE);
  box.set_default_response(Gtk::RESPONSE_CLOSE);
  // run() shows the dialog itself but not widgets packed into it, so without this the box would
  // come up without its texts.
  box.show_all_children();
  box.run();
}

}  // namespace pattario
