#pragma once
// Data-aware controls: an edit box and a memo that follow one field of a DataSource.
#include <gtkmm.h>

#include <string>

#include "platform/data/datalink.h"

namespace pattario {

// One-line edit box bound to a field (DBEdit1..DBEdit4).
class DBEdit : public Gtk::Entry, public DataLink {
 public:
  explicit DBEdit(const std::string& fieldName = {});
  // Sets the text as a command does: marks the control changed, leaves the state alone.
  void SetText(const Glib::ustring& text);

 protected:
  void DataChanged() override;
  std::string ControlText() const override;

 private:
  void OnInsertText(const Glib::ustring& text, int* position);
  void OnDeleteText(int start, int end);
  void OnChanged();
  bool m_loading = false;
  bool m_commandSetting = false;
};

// Multi-line memo bound to a field, showing its text as source text (DBMemo1, DBMemo2).
class DBMemo : public Gtk::ScrolledWindow, public DataLink {
 public:
  explicit DBMemo(const std::string& fieldName = {});
  std::string Text() const;
  void SetText(const Glib::ustring& text);
  Gtk::TextView& View() { return m_view; }

 protected:
  void DataChanged() override;
  std::string ControlText() const override;

 private:
  void OnInsertText(const Gtk::TextIter& where, const Glib::ustring& text, int length);
  void OnEraseRange(const Gtk::TextIter& start, const Gtk::TextIter& end);
  void OnChanged();
  void BeforeTyping();
  Gtk::TextView m_view;
  bool m_loading = false;
  bool m_commandSetting = false;
};

}  // namespace pattario
