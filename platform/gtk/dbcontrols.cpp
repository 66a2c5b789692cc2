#include "platform/gtk/dbcontrols.h"

#include "platform/data/datasource.h"

namespace pattario {

DBEdit::DBEdit(const std::string& fieldName) : DataLink(fieldName) {
  // Runs before the default handler, so the record enters edit state before the text changes.
  signal_insert_text().connect(sigc::mem_fun(*this, &DBEdit::OnInsertText), false);
  signal_delete_text().connect(sigc::mem_fun(*this, &DBEdit::OnDeleteText), false);
  signal_changed().connect(sigc::mem_fun(*this, &DBEdit::OnChanged));
}

void DBEdit::SetText(const Glib::ustring& text) {
  m_commandSetting = true;
  set_text(text);
  m_commandSetting = false;
}

void DBEdit::DataChanged() {
  Glib::ustring text = FieldText();
  if (get_text() == text) return;
  m_loading = true;
  set_text(text);
  m_loading = false;
}

std::string DBEdit::ControlText() const { return get_text(); }

void DBEdit::OnInsertText(const Glib::ustring&, int*) {
  if (m_loading || m_commandSetting) return;
  if (!BeginTyping()) g_signal_stop_emission_by_name(gobj(), "insert-text");
}

void DBEdit::OnDeleteText(int start, int end) {
  if (m_loading || m_commandSetting || start == end) return;
  if (!BeginTyping()) g_signal_stop_emission_by_name(gobj(), "delete-text");
}

void DBEdit::OnChanged() {
  if (!m_loading) Modified();
}

DBMemo::DBMemo(const std::string& fieldName) : DataLink(fieldName) {
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  set_shadow_type(Gtk::SHADOW_IN);
  m_view.set_wrap_mode(Gtk::WRAP_CHAR);
  add(m_view);
  auto buffer = m_view.get_buffer();
  buffer->signal_insert().connect(sigc::mem_fun(*this, &DBMemo::OnInsertText), false);
  buffer->signal_erase().connect(sigc::mem_fun(*this, &DBMemo::OnEraseRange), false);
  buffer->signal_changed().connect(sigc::mem_fun(*this, &DBMemo::OnChanged));
}

std::string DBMemo::Text() const { return m_view.get_buffer()->get_text(); }

void DBMemo::SetText(const Glib::ustring& text) {
  m_commandSetting = true;
  m_view.get_buffer()->set_text(text);
  m_commandSetting = false;
}

void DBMemo::DataChanged() {
  Glib::ustring text = FieldText();
  auto buffer = m_view.get_buffer();
  if (buffer->get_text() == text) return;
  m_loading = true;
  buffer->set_text(text);
  m_loading = false;
}

std::string DBMemo::ControlText() const { return Text(); }

void DBMemo::BeforeTyping() {
  if (m_loading || m_commandSetting) return;
  if (!BeginTyping()) {
    // Keep the buffer as it is: the record could not enter edit state.
    g_signal_stop_emission_by_name(m_view.get_buffer()->gobj(), "insert-text");
  }
}

void DBMemo::OnInsertText(const Gtk::TextIter&, const Glib::ustring&, int) { BeforeTyping(); }

void DBMemo::OnEraseRange(const Gtk::TextIter& start, const Gtk::TextIter& end) {
  if (m_loading || m_commandSetting || start == end) return;
  if (!BeginTyping()) g_signal_stop_emission_by_name(m_view.get_buffer()->gobj(), "delete-range");
}

void DBMemo::OnChanged() {
  if (!m_loading) Modified();
}

}  // namespace pattario
