#pragma once
// "Sostituisci in tutti gli articoli" (Ctrl+H): what to find and what to put in its place, the
// options and places, the list of hits found (each with its article, place and the line before
// and after) with a tick the user may take away, and the buttons that find and replace. The
// dialog holds no record set: its owner answers SignalFind and SignalReplace.
#include <gtkmm.h>

#include <cstddef>
#include <vector>

#include "adapt/replace.h"

namespace pattario {

class ReplaceDialog : public Gtk::Dialog {
 public:
  explicit ReplaceDialog(Gtk::Window& parent);

  Gtk::Table Fields;
  Gtk::Label FindLabel{"_Trova:", true};
  Gtk::Entry FindEntry;
  Gtk::Label ReplacementLabel{"Sostituisci _con:", true};
  Gtk::Entry ReplacementEntry;
  Gtk::HBox Options;
  Gtk::CheckButton MatchCaseCheck{"_Maiuscole/minuscole", true};
  Gtk::CheckButton WholeWordCheck{"_Parola intera", true};
  Gtk::CheckButton IgnoreAccentsCheck{"Ignora _accenti", true};
  Gtk::HBox Places;
  Gtk::CheckButton InTextsCheck{"Testi degli articoli"};
  Gtk::CheckButton InTitlesCheck{"Titoli degli articoli"};
  Gtk::CheckButton InChaptersCheck{"Titoli dei capitoli"};
  Gtk::ScrolledWindow HitScroll;
  Gtk::TreeView HitList;
  Gtk::CellRendererToggle ChosenToggle;
  Gtk::Label Summary;
  Gtk::Button* FindButton = nullptr;     // "Cerca"
  Gtk::Button* ReplaceButton = nullptr;  // "Sostituisci"
  Gtk::Button* CloseButton = nullptr;    // "Chiudi"

  // What the fields ask for.
  ReplaceRequest Request() const;
  // Lists the hits, every one ticked; "Sostituisci" answers only while some are.
  void ShowHits(const std::vector<ReplaceHit>& hits);
  void ClearHits();
  // One entry per hit shown: its tick.
  std::vector<bool> Chosen() const;

  sigc::signal<void>& SignalFind() { return m_find; }
  sigc::signal<void>& SignalReplace() { return m_replace; }

 private:
  struct HitColumns : Gtk::TreeModelColumnRecord {
    HitColumns() {
      add(chosen);
      add(article);
      add(place);
      add(before);
      add(after);
    }
    Gtk::TreeModelColumn<bool> chosen;
    Gtk::TreeModelColumn<Glib::ustring> article;
    Gtk::TreeModelColumn<Glib::ustring> place;
    Gtk::TreeModelColumn<Glib::ustring> before;
    Gtk::TreeModelColumn<Glib::ustring> after;
  };

  void OnToggled(const Glib::ustring& path);
  void OnResponse(int response);
  void UpdateSummary();

  HitColumns m_columns;
  Glib::RefPtr<Gtk::ListStore> m_hits;
  sigc::signal<void> m_find;
  sigc::signal<void> m_replace;
};

}  // namespace pattario
