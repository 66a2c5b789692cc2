/*
 * Collects a search-and-replace request over the articles and lets the user pick which hits to
 * replace. The find button emits a signal; the owner reads Request(), searches, and passes the
 * hits to ShowHits. The list's model holds the ticks, from which the summary and the state of the
 * replace button are derived. A change to any field or option empties the list, so hits and
 * request stay in step until the replace signal, when the owner reads Chosen().
 */
#include "platform/gtk/replacedialog.h"

namespace pattario {

namespace {

// Positive, to stay apart from GTK's predefined negative responses.
enum Response { kFind = 1, kReplace = 2 };

}  // namespace

ReplaceDialog::ReplaceDialog(Gtk::Window& parent)
    : Gtk::Dialog("Sostituisci in tutti gli articoli", parent, true), Fields(2, 2) {
  set_default_size(820, 520);
  set_border_width(6);
  Gtk::VBox& area = *get_vbox();
  area.set_spacing(6);

  FindLabel.set_mnemonic_widget(FindEntry);
  ReplacementLabel.set_mnemonic_widget(ReplacementEntry);
  FindLabel.set_alignment(0.0, 0.5);
  ReplacementLabel.set_alignment(0.0, 0.5);
  Fields.set_spacings(6);
  // The numbers are cell edges: left, right, top, bottom. Labels only fill their cell, while the
  // entries keep the default expanding options and take up the extra width.
  Fields.attach(FindLabel, 0, 1, 0, 1, Gtk::FILL, Gtk::FILL);
  Fields.attach(FindEntry, 1, 2, 0, 1);
  Fields.attach(ReplacementLabel, 0, 1, 1, 2, Gtk::FILL, Gtk::FILL);
  Fields.attach(ReplacementEntry, 1, 2, 1, 2);
  FindEntry.set_activates_default(true);
  ReplacementEntry.set_activates_default(true);
  area.pack_start(Fields, Gtk::PACK_SHRINK);

  // Accents count by default: a replacement must not touch a word it was not asked for.
  Options.set_spacing(12);
  // These three start unticked, so a first search ignores case differences and also matches inside
  // words.
  for (Gtk::CheckButton* check : {&MatchCaseCheck, &WholeWordCheck, &IgnoreAccentsCheck})
    Options.pack_start(*check, Gtk::PACK_SHRINK);
  area.pack_start(Options, Gtk::PACK_SHRINK);
  Places.set_spacing(12);
  for (Gtk::CheckButton* check : {&InTextsCheck, &InTitlesCheck, &InChaptersCheck}) {
    // Set before the toggle handlers are connected below, since ClearHits uses ReplaceButton,
    // which does not exist yet at this point.
    check->set_active(true);
    Places.pack_start(*check, Gtk::PACK_SHRINK);
  }
  area.pack_start(Places, Gtk::PACK_SHRINK);

  m_hits = Gtk::ListStore::create(m_columns);
  HitList.set_model(m_hits);
  HitList.append_column("", ChosenToggle);
  // Binds the tick to the model's column; the renderer does not change it on a click, which is why
  // OnToggled is needed.
  HitList.get_column(0)->add_attribute(ChosenToggle.property_active(), m_columns.chosen);
  HitList.append_column("Articolo", m_columns.article);
  HitList.append_column("Dove", m_columns.place);
  HitList.append_column("Prima", m_columns.before);
  HitList.append_column("Dopo", m_columns.after);
  ChosenToggle.signal_toggled().connect(sigc::mem_fun(*this, &ReplaceDialog::OnToggled));
  HitScroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  HitScroll.set_shadow_type(Gtk::SHADOW_IN);
  HitScroll.add(HitList);
  area.pack_start(HitScroll, Gtk::PACK_EXPAND_WIDGET);
  Summary.set_alignment(0.0, 0.5);
  area.pack_start(Summary, Gtk::PACK_SHRINK);

  CloseButton = add_button("_Chiudi", Gtk::RESPONSE_CLOSE);
  FindButton = add_button("C_erca", kFind);
  ReplaceButton = add_button("_Sostituisci", kReplace);
  for (Gtk::Button* button : {CloseButton, FindButton, ReplaceButton}) button->set_use_underline(true);
  // Enter in either entry searches, so text is not replaced by a stray key press.
  set_default_response(kFind);
  signal_response().connect(sigc::mem_fun(*this, &ReplaceDialog::OnResponse));
  // A changed request makes the hits shown those of another search.
  for (Gtk::Entry* entry : {&FindEntry, &ReplacementEntry})
    entry->signal_changed().connect(sigc::mem_fun(*this, &ReplaceDialog::ClearHits));
  // The places count as part of the request too: unticking the titles, for example, would leave
  // title hits in the list that the new request no longer covers.
  for (Gtk::CheckButton* check :
       {&MatchCaseCheck, &WholeWordCheck, &IgnoreAccentsCheck, &InTextsCheck, &InTitlesCheck, &InChaptersCheck})
    check->signal_toggled().connect(sigc::mem_fun(*this, &ReplaceDialog::ClearHits));
  // Starts with an empty list and the replace button disabled, as after any edit.
  ClearHits();
  show_all_children();
}

// A snapshot of the controls as they stand, without checks: the search text may be empty and all
// the places may be unticked, so the owner must be ready for both.
ReplaceRequest ReplaceDialog::Request() const {
  ReplaceRequest request;
  request.Find = FindEntry.get_text();
  request.Replacement = ReplacementEntry.get_text();
  request.Options.MatchCase = MatchCaseCheck.get_active();
  request.Options.WholeWord = WholeWordCheck.get_active();
  request.Options.IgnoreAccents = IgnoreAccentsCheck.get_active();
  request.Scope.ArticleTexts = InTextsCheck.get_active();
  request.Scope.ArticleTitles = InTitlesCheck.get_active();
  request.Scope.ChapterTitles = InChaptersCheck.get_active();
  return request;
}

void ReplaceDialog::ShowHits(const std::vector<ReplaceHit>& hits) {
  m_hits->clear();
  for (const ReplaceHit& hit : hits) {
    Gtk::TreeModel::Row row = *m_hits->append();
    // Hits start ticked: the user removes the unwanted ones rather than picking each one wanted.
    row[m_columns.chosen] = true;
    row[m_columns.article] = "Art. " + (hit.ArticleNumber.empty() ? std::string("\u2014") : hit.ArticleNumber);
    row[m_columns.place] = FieldLabel(hit.Field);
    row[m_columns.before] = hit.Before;
    row[m_columns.after] = hit.After;
  }
  // Runs after all rows are in, because it counts them from the model; for an empty result it
  // shows the "none found" text.
  UpdateSummary();
}

void ReplaceDialog::ClearHits() {
  m_hits->clear();
  // A blank summary means no search has been made for this request, unlike the message for a
  // search without hits.
  Summary.set_text("");
  ReplaceButton->set_sensitive(false);
}

// One entry per row in the order given to ShowHits, so entry i tells whether hit i is to be
// replaced.
std::vector<bool> ReplaceDialog::Chosen() const {
  std::vector<bool> chosen;
  for (const Gtk::TreeModel::Row& row : m_hits->children()) chosen.push_back(row[m_columns.chosen]);
  return chosen;
}

void ReplaceDialog::OnToggled(const Glib::ustring& path) {
  Gtk::TreeModel::iterator row = m_hits->get_iter(path);
  // A path that matches no row leaves the ticks, and so the summary, unchanged.
  if (!row) return;
  (*row)[m_columns.chosen] = !(*row)[m_columns.chosen];
  UpdateSummary();
}

void ReplaceDialog::OnResponse(int response) {
  switch (response) {
    case kFind: m_find.emit(); break;
    case kReplace: m_replace.emit(); break;
    // Any other response, such as the close button or Escape, hides the dialog. Finding and
    // replacing keep it open for the next step.
    default: hide(); break;
  }
}

// Recounts from the model instead of keeping a running total, so the text cannot drift from the
// ticks. With 5 hits and 2 of them unticked it reports 5 found and 3 to replace.
void ReplaceDialog::UpdateSummary() {
  std::size_t chosen = 0;
  const std::vector<bool> ticks = Chosen();
  for (bool tick : ticks) chosen += tick ? 1 : 0;
  Summary.set_text(ticks.empty() ? std::string("Nessuna occorrenza trovata.")
                                 : std::to_string(ticks.size()) + " occorrenze trovate, " +
                                       std::to_string(chosen) + " da sostituire.");
  // With no hits, or all of them unticked, there is nothing to replace and the button stays
  // disabled; ticking one enables it again.
  ReplaceButton->set_sensitive(chosen > 0);
}

}  // namespace pattario
