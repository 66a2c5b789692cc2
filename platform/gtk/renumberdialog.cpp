/*
 * Collects the options for renumbering articles and previews the outcome, leaving the work to its
 * owner. A press of the preview button emits a signal; the owner computes a plan and hands it to
 * ShowPlan, which fills both lists and enables the renumber button. Editing an option calls
 * ClearPlan, so a plan on screen belongs to the options beside it. When renumbering is requested,
 * the owner reads the ticks back through Chosen().
 */
#include "platform/gtk/renumberdialog.h"

namespace pattario {

namespace {

// Positive ids, so that they cannot clash with GTK's own negative ones such as RESPONSE_CLOSE.
enum Response { kPreview = 1, kRenumber = 2 };

// An article without a number shows as a dash, so that "Art. " is not left hanging.
std::string Shown(const std::string& number) { return number.empty() ? "\u2014" : number; }

}  // namespace

RenumberDialog::RenumberDialog(Gtk::Window& parent) : Gtk::Dialog("Rinumera articoli", parent, true) {
  set_default_size(760, 560);
  set_border_width(6);
  Gtk::VBox& area = *get_vbox();
  area.set_spacing(6);

  StartLabel.set_mnemonic_widget(StartEntry);
  StartEntry.set_text("1");
  StartEntry.set_width_chars(12);
  // Enter in this field triggers the default response, which is set to the preview further down.
  StartEntry.set_activates_default(true);
  StartRow.set_spacing(6);
  StartRow.pack_start(StartLabel, Gtk::PACK_SHRINK);
  StartRow.pack_start(StartEntry, Gtk::PACK_SHRINK);
  StartRow.pack_start(ReferencesCheck, Gtk::PACK_SHRINK, 12);
  area.pack_start(StartRow, Gtk::PACK_SHRINK);

  m_numbers = Gtk::ListStore::create(m_numberColumns);
  NumberList.set_model(m_numbers);
  NumberList.append_column("Numero", m_numberColumns.oldNumber);
  NumberList.append_column("Nuovo", m_numberColumns.newNumber);
  NumberList.append_column("Titolo", m_numberColumns.title);
  NumberScroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  NumberScroll.set_shadow_type(Gtk::SHADOW_IN);
  NumberScroll.add(NumberList);
  area.pack_start(NumberScroll, Gtk::PACK_EXPAND_WIDGET);

  m_references = Gtk::ListStore::create(m_referenceColumns);
  ReferenceList.set_model(m_references);
  ReferenceList.append_column("", ChosenToggle);
  // The tick is drawn from the model, so clicking the cell changes nothing by itself; OnToggled
  // has to write the new value.
  ReferenceList.get_column(0)->add_attribute(ChosenToggle.property_active(), m_referenceColumns.chosen);
  ReferenceList.append_column("Articolo", m_referenceColumns.article);
  ReferenceList.append_column("Prima", m_referenceColumns.before);
  ReferenceList.append_column("Dopo", m_referenceColumns.after);
  ChosenToggle.signal_toggled().connect(sigc::mem_fun(*this, &RenumberDialog::OnToggled));
  ReferenceScroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  ReferenceScroll.set_shadow_type(Gtk::SHADOW_IN);
  ReferenceScroll.add(ReferenceList);
  area.pack_start(ReferenceScroll, Gtk::PACK_EXPAND_WIDGET);
  Summary.set_alignment(0.0, 0.5);
  area.pack_start(Summary, Gtk::PACK_SHRINK);

  // The dialog owns the buttons it creates, and these members merely point to them. They must be
  // set before ClearPlan can run, because it uses RenumberButton.
  CloseButton = add_button("_Chiudi", Gtk::RESPONSE_CLOSE);
  PreviewButton = add_button("_Anteprima", kPreview);
  RenumberButton = add_button("Ri_numera", kRenumber);
  for (Gtk::Button* button : {CloseButton, PreviewButton, RenumberButton}) button->set_use_underline(true);
  // Enter leads to the preview, so renumbering takes a deliberate press of its own button.
  set_default_response(kPreview);
  signal_response().connect(sigc::mem_fun(*this, &RenumberDialog::OnResponse));
  // Connected only after the start text was set and the buttons exist; an earlier change signal
  // would reach ClearPlan with a null RenumberButton.
  StartEntry.signal_changed().connect(sigc::mem_fun(*this, &RenumberDialog::ClearPlan));
  ReferencesCheck.signal_toggled().connect(sigc::mem_fun(*this, &RenumberDialog::ClearPlan));
  // Opens in the same state as after an edit: empty lists and no renumbering until a plan is
  // shown.
  ClearPlan();
  show_all_children();
}

void RenumberDialog::ShowPlan(const RenumberPlan& plan) {
  m_numbers->clear();
  m_references->clear();
  std::size_t changed = 0;
  for (const NumberChange& change : plan.Numbers) {
    // The old number is text and the new one an integer, so they are compared as text: "12"
    // becoming 12 is left out, while "12-bis" or an empty number becoming 12 is listed.
    if (change.OldNumber == std::to_string(change.NewNumber)) continue;
    ++changed;
    Gtk::TreeModel::Row row = *m_numbers->append();
    row[m_numberColumns.oldNumber] = "Art. " + Shown(change.OldNumber);
    row[m_numberColumns.newNumber] = "Art. " + std::to_string(change.NewNumber);
    row[m_numberColumns.title] = change.Title;
  }
  // Every reference gets a row, in the plan's order and without filtering, because Chosen() is
  // matched to the plan by position.
  for (const ReferenceChange& reference : plan.References) {
    Gtk::TreeModel::Row row = *m_references->append();
    row[m_referenceColumns.chosen] = reference.Proposed;
    row[m_referenceColumns.article] = "Art. " + Shown(reference.ArticleNumber);
    row[m_referenceColumns.before] = reference.Before;
    row[m_referenceColumns.after] = reference.After;
  }
  // The first figure counts just the rows listed, the second all references whether ticked or not:
  // ten articles of which three change, with four references, give 3 and 4.
  Summary.set_text(std::to_string(changed) + " articoli cambiano numero; " + std::to_string(plan.References.size()) +
                   " riferimenti nei testi.");
  RenumberButton->set_sensitive(true);
}

void RenumberDialog::ClearPlan() {
  m_numbers->clear();
  m_references->clear();
  Summary.set_text("");
  RenumberButton->set_sensitive(false);
}

// Entry i belongs to reference i of the plan last shown; after ClearPlan the result is empty.
std::vector<bool> RenumberDialog::Chosen() const {
  std::vector<bool> chosen;
  for (const Gtk::TreeModel::Row& row : m_references->children()) chosen.push_back(row[m_referenceColumns.chosen]);
  return chosen;
}

void RenumberDialog::OnToggled(const Glib::ustring& path) {
  // The path is the row's position as text; one that matches no row gives an iterator that tests
  // false.
  Gtk::TreeModel::iterator row = m_references->get_iter(path);
  if (row) (*row)[m_referenceColumns.chosen] = !(*row)[m_referenceColumns.chosen];
}

void RenumberDialog::OnResponse(int response) {
  switch (response) {
    case kPreview: m_preview.emit(); break;
    case kRenumber: m_renumber.emit(); break;
    // The close button, Escape and the close box end here. The other two responses leave the
    // dialog open, so the owner can show a plan or a result in it.
    default: hide(); break;
  }
}

}  // namespace pattario
