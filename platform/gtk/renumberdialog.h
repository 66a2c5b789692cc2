#pragma once
// "Rinumera articoli…": the start number, whether the texts' references follow, the preview of
// the numbers (old -> new) and of the references (each with a tick), and the buttons. The dialog
// holds no record set: its owner answers SignalPreview and SignalRenumber.
#include <gtkmm.h>

#include <vector>

#include "adapt/renumber.h"

namespace pattario {

class RenumberDialog : public Gtk::Dialog {
 public:
  explicit RenumberDialog(Gtk::Window& parent);

  Gtk::HBox StartRow;
  Gtk::Label StartLabel{"_Numera da:", true};
  Gtk::Entry StartEntry;
  Gtk::CheckButton ReferencesCheck{"Aggiorna anche i _riferimenti nei testi (\u00abart. 12\u00bb)", true};
  Gtk::ScrolledWindow NumberScroll;
  Gtk::TreeView NumberList;
  Gtk::ScrolledWindow ReferenceScroll;
  Gtk::TreeView ReferenceList;
  Gtk::CellRendererToggle ChosenToggle;
  Gtk::Label Summary;
  Gtk::Button* PreviewButton = nullptr;   // "Anteprima"
  Gtk::Button* RenumberButton = nullptr;  // "Rinumera"
  Gtk::Button* CloseButton = nullptr;     // "Chiudi"

  // The start number as typed.
  std::string StartText() const { return StartEntry.get_text(); }
  bool WithReferences() const { return ReferencesCheck.get_active(); }
  // Lists the numbers that change and the references, these ticked as the plan proposes.
  void ShowPlan(const RenumberPlan& plan);
  void ClearPlan();
  // One entry per reference shown: its tick.
  std::vector<bool> Chosen() const;

  sigc::signal<void>& SignalPreview() { return m_preview; }
  sigc::signal<void>& SignalRenumber() { return m_renumber; }

 private:
  struct NumberColumns : Gtk::TreeModelColumnRecord {
    NumberColumns() {
      add(oldNumber);
      add(newNumber);
      add(title);
    }
    Gtk::TreeModelColumn<Glib::ustring> oldNumber;
    Gtk::TreeModelColumn<Glib::ustring> newNumber;
    Gtk::TreeModelColumn<Glib::ustring> title;
  };
  struct ReferenceColumns : Gtk::TreeModelColumnRecord {
    ReferenceColumns() {
      add(chosen);
      add(article);
      add(before);
      add(after);
    }
    Gtk::TreeModelColumn<bool> chosen;
    Gtk::TreeModelColumn<Glib::ustring> article;
    Gtk::TreeModelColumn<Glib::ustring> before;
    Gtk::TreeModelColumn<Glib::ustring> after;
  };

  void OnToggled(const Glib::ustring& path);
  void OnResponse(int response);

  NumberColumns m_numberColumns;
  ReferenceColumns m_referenceColumns;
  Glib::RefPtr<Gtk::ListStore> m_numbers;
  Glib::RefPtr<Gtk::ListStore> m_references;
  sigc::signal<void> m_preview;
  sigc::signal<void> m_renumber;
};

}  // namespace pattario
