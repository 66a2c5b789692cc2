#include "platform/gtk/dbcontrols.h"

#include "platform/data/datasource.h"
#include "platform/rtf/codepages.h"

namespace pattario {

namespace {

// What a control shows of a field's stored bytes: themselves when they are UTF-8 (no copy of a
// long text), else read through code page 1252.
std::string ShownText(std::string bytes) {
  if (rtf::IsValidUtf8(bytes)) return bytes;
  return rtf::Utf8OrCp1252(bytes);
}

}  // namespace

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

// Stored bytes that are not UTF-8 show as code page 1252 (GTK would show nothing); the field
// keeps its bytes unless the user edits the control.
void DBEdit::DataChanged() {
  Glib::ustring text = ShownText(FieldText());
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
  // Whatever lets the user see past the head, or change the text, shows the whole text first.
  m_view.signal_focus_in_event().connect([this](GdkEventFocus*) { return ShowWholeTextFirst(); }, false);
  m_view.signal_button_press_event().connect([this](GdkEventButton*) { return ShowWholeTextFirst(); }, false);
  m_view.signal_scroll_event().connect([this](GdkEventScroll*) { return ShowWholeTextFirst(); }, false);
  signal_scroll_event().connect([this](GdkEventScroll*) { return ShowWholeTextFirst(); }, false);
  for (Gtk::Widget* bar : {static_cast<Gtk::Widget*>(get_vscrollbar()), static_cast<Gtk::Widget*>(get_hscrollbar())})
    bar->signal_button_press_event().connect([this](GdkEventButton*) { return ShowWholeTextFirst(); }, false);
  m_view.signal_drag_motion().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, int, int, guint) { return ShowWholeTextFirst(); }, false);
  // Made taller or wider than the head fills: the whole text, once the resize is done.
  signal_size_allocate().connect([this](Gtk::Allocation&) {
    if (HoldsTail() && !m_wholeTextQueued && HeadBytes() > m_shownHeadBytes) {
      m_wholeTextQueued = true;
      Glib::signal_idle().connect_once(sigc::mem_fun(*this, &DBMemo::ShowQueuedWholeText));
    }
  });
}

std::string DBMemo::Text() const { return m_view.get_buffer()->get_text() + m_heldTail; }

void DBMemo::SetText(const Glib::ustring& text) {
  m_heldTail.clear();
  m_commandSetting = true;
  m_view.get_buffer()->set_text(text);
  m_commandSetting = false;
}

void DBMemo::DataChanged() {
  Glib::ustring text = ShownText(FieldText());
  if (Text() == text.raw()) return;
  m_loading = true;
  ShowText(text);
  m_loading = false;
}

void DBMemo::ShowText(const Glib::ustring& text) {
  m_heldTail.clear();
  const std::string& bytes = text.raw();
  const std::size_t head = HeadBytes();
  if (bytes.size() <= 2 * head || m_view.has_focus() || !text.validate()) {
    m_view.get_buffer()->set_text(text);
    return;
  }
  std::size_t cut = head;
  while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;  // a character's start
  m_view.get_buffer()->set_text(bytes.substr(0, cut));
  m_shownHeadBytes = head;
  m_heldTail = bytes.substr(cut);
}

std::size_t DBMemo::HeadBytes() {
  // Enough source text to fill the visible area more than once, even in narrow characters:
  // a single long line costs Pango more than linear time, so the head is kept just so long.
  int width = std::max(get_allocation().get_width(), 640);
  int requestedWidth = 0, requestedHeight = 0;
  get_size_request(requestedWidth, requestedHeight);
  const int height = std::max({get_allocation().get_height(), requestedHeight, 200});
  const Pango::FontMetrics metrics = m_view.get_pango_context()->get_metrics(m_view.get_style()->get_font());
  const int charWidth = std::max(metrics.get_approximate_char_width() / Pango::SCALE / 2, 2);
  const int lineHeight = std::max((metrics.get_ascent() + metrics.get_descent()) / Pango::SCALE, 8);
  return static_cast<std::size_t>((height / lineHeight + 2) * (width / charWidth));
}

void DBMemo::ShowWholeText() {
  if (m_heldTail.empty()) return;
  const std::string tail = std::move(m_heldTail);
  m_heldTail.clear();
  const bool wasLoading = m_loading;
  m_loading = true;
  auto buffer = m_view.get_buffer();
  const bool wasModified = buffer->get_modified();
  buffer->insert(buffer->end(), tail);
  buffer->set_modified(wasModified);
  m_loading = wasLoading;
}

void DBMemo::ShowQueuedWholeText() {
  m_wholeTextQueued = false;
  ShowWholeText();
}

bool DBMemo::ShowWholeTextFirst() {
  ShowWholeText();
  return false;  // the event goes on as usual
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
