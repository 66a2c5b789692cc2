/*
 * Turns ten buttons into calls on the Table behind the DataSource and keeps each button enabled
 * only while its action makes sense. A press goes through BtnClick: before-action signal, table
 * call, click signal. Changes of data or state come back through DataLink to UpdateButtons, which
 * works out all ten buttons afresh.
 */
#include "platform/gtk/dbnavigator.h"

#include "platform/data/datasource.h"
#include "platform/data/table.h"
#include "platform/gtk/dialogs.h"

namespace pattario {

namespace {
// In the order of TNavigateBtn: the constructor uses one index for picture, button and action, so
// a new button must take the same place in both.
const std::array<Gtk::BuiltinStockID, 10> kPictures = {
    Gtk::Stock::GOTO_FIRST, Gtk::Stock::GO_BACK, Gtk::Stock::GO_FORWARD, Gtk::Stock::GOTO_LAST,
    Gtk::Stock::ADD,        Gtk::Stock::REMOVE,  Gtk::Stock::EDIT,       Gtk::Stock::APPLY,
    Gtk::Stock::CANCEL,     Gtk::Stock::REFRESH};
}  // namespace

DBNavigator::DBNavigator() {
  set_homogeneous(true);
  for (int i = 0; i < 10; ++i) {
    m_images[i].set(kPictures[i], Gtk::ICON_SIZE_MENU);
    m_buttons[i].add(m_images[i]);
    m_buttons[i].set_focus_on_click(false);
    m_buttons[i].signal_clicked().connect([this, i] { BtnClick(static_cast<TNavigateBtn>(i)); });
    pack_start(m_buttons[i], true, true, 0);
  }
  UpdateButtons();
}

bool DBNavigator::ConfirmDelete() {
  // The cast gives null while the navigator is not inside a window, and the box then has no
  // parent.
  return ProgramDialogs().ConfirmDelete(dynamic_cast<Gtk::Window*>(get_toplevel()), "Delete record?");
}

void DBNavigator::BtnClick(TNavigateBtn button) {
  DataSource* source = GetDataSource();
  Table* table = source ? source->DataSet() : nullptr;
  // Cleared on every press, so DeleteDeclined() speaks of the latest one only.
  m_deleteDeclined = false;
  if (table && table->Active()) {
    m_beforeAction.emit(button);
    switch (button) {
      case nbFirst: table->First(); break;
      case nbPrior: table->Prior(); break;
      case nbNext: table->Next(); break;
      case nbLast: table->Last(); break;
      case nbInsert: table->Insert(); break;
      case nbDelete:
        if (ConfirmDelete())
          table->Delete();
        else
          m_deleteDeclined = true;
        break;
      case nbEdit: table->Edit(); break;
      case nbPost: table->Post(); break;
      case nbCancel: table->Cancel(); break;
      case nbRefresh: table->Refresh(); break;
    }
  }
  // Emitted even with no open table, so listeners can't take it as proof that the table acted.
  m_click.emit(button);
}

void DBNavigator::SetPendingElsewhere(bool pending) {
  if (m_pendingElsewhere == pending) return;
  m_pendingElsewhere = pending;
  UpdateButtons();
}

void DBNavigator::UpdateButtons() {
  DataSource* source = GetDataSource();
  Table* table = source ? source->DataSet() : nullptr;
  // Each table call below stands behind `open`, which is false for a null table, so the short
  // circuit keeps the pointer from being used.
  bool open = table && table->Active();
  bool canModify = open && table->CanModify();
  bool editing = open && (table->State() == dsEdit || table->State() == dsInsert);
  m_buttons[nbFirst].set_sensitive(open && !table->Bof());
  m_buttons[nbPrior].set_sensitive(open && !table->Bof());
  m_buttons[nbNext].set_sensitive(open && !table->Eof());
  m_buttons[nbLast].set_sensitive(open && !table->Eof());
  m_buttons[nbInsert].set_sensitive(canModify);
  m_buttons[nbDelete].set_sensitive(canModify && !table->IsEmpty());
  m_buttons[nbEdit].set_sensitive(canModify && !editing);
  // With the table merely browsing, changes pending elsewhere are enough to enable post and
  // cancel, provided the table can be modified.
  m_buttons[nbPost].set_sensitive(canModify && (editing || m_pendingElsewhere));
  m_buttons[nbCancel].set_sensitive(canModify && (editing || m_pendingElsewhere));
  m_buttons[nbRefresh].set_sensitive(canModify);
}

}  // namespace pattario
