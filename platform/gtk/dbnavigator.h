#pragma once
// The record navigator: ten picture buttons over a DataSource, first … refresh.
#include <gtkmm.h>

#include <array>
#include <functional>

#include "platform/data/datalink.h"

namespace pattario {

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

class DBNavigator : public Gtk::HBox, public DataLink {
 public:
  DBNavigator();

  // Before the action, and after it (also when the action did nothing). An error from the
  // before-action or the action skips the after-action step and reaches the caller.
  sigc::signal<void, TNavigateBtn>& signal_before_action() { return m_beforeAction; }
  sigc::signal<void, TNavigateBtn>& signal_click() { return m_click; }

  // Presses a button as the user does.
  void BtnClick(TNavigateBtn button);
  Gtk::Button& Button(TNavigateBtn button) { return m_buttons[button]; }

  // Changes wait outside the record (an editor not bound to it): post and cancel are enabled
  // for them as for a record being edited.
  void SetPendingElsewhere(bool pending);
  // The last press was a delete that the user declined in "Delete record?".
  bool DeleteDeclined() const { return m_deleteDeclined; }

 protected:
  void DataChanged() override { UpdateButtons(); }
  void StateChanged() override { UpdateButtons(); }

 private:
  void UpdateButtons();
  bool ConfirmDelete();
  std::array<Gtk::Button, 10> m_buttons;
  std::array<Gtk::Image, 10> m_images;
  sigc::signal<void, TNavigateBtn> m_beforeAction;
  sigc::signal<void, TNavigateBtn> m_click;
  bool m_pendingElsewhere = false;
  bool m_deleteDeclined = false;
};

}  // namespace pattario
