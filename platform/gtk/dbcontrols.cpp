#include "platform/gtk/dbcontrols.h"

#include <string_view>

#include "platform/data/datasource.h"
#include "platform/rtf/codepages.h"

namespace pattario {

namespace {

// What a control shows of a field's stored bytes: themselves when they are UTF-8 (no copy of a
// long text), else read through code page 1252.
std::string ReadableText(std::string bytes) {
  if (rtf::IsValidUtf8(bytes)) return bytes;
  return rtf::Utf8OrCp1252(bytes);
}

// The longest piece of a line the memo shows unbroken: the text view relays a line out whole on
// every key, so a piece costs a few milliseconds per key at most.
constexpr std::size_t kShownLineBytes = 2048;

// Where to end a piece of `line` that starts at `from`: at most kShownLineBytes on, at the start
// of a character, before a control word's backslash when there is one near the end.
std::size_t PieceEnd(const std::string& line, std::size_t from) {
  std::size_t end = from + kShownLineBytes;
  if (end >= line.size()) return line.size();
  for (std::size_t at = end; at > end - kShownLineBytes / 8; --at)
    if (line[at] == '\\') return at;
  while (end > from + 1 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return end;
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
  set_editable(CanModify());  // a record set that cannot be changed takes no typing
  Glib::ustring text = ReadableText(FieldText());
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
  m_softBreak = buffer->create_tag("memo-break");
  buffer->signal_insert().connect(sigc::mem_fun(*this, &DBMemo::OnInsertText), false);
  buffer->signal_insert().connect(sigc::mem_fun(*this, &DBMemo::OnInsertTextAfter));
  // A key that moves the caret (Ctrl+End, PgDn) brings it into view: the text view's own
  // scroll, queued before a long text's lines are measured, is lost on the way.
  g_signal_connect_after(m_view.gobj(), "move-cursor", G_CALLBACK(+[](GtkTextView* view, GtkMovementStep, gint, gboolean, gpointer) {
                           gtk_text_view_scroll_to_mark(view, gtk_text_buffer_get_insert(gtk_text_view_get_buffer(view)),
                                                        0.0, FALSE, 0.0, 0.0);
                         }), nullptr);
  g_signal_connect(m_view.gobj(), "copy-clipboard", G_CALLBACK(+[](GtkTextView*, gpointer memo) {
                     static_cast<DBMemo*>(memo)->OnCopyOrCut(false);
                   }), this);
  g_signal_connect(m_view.gobj(), "cut-clipboard", G_CALLBACK(+[](GtkTextView*, gpointer memo) {
                     static_cast<DBMemo*>(memo)->OnCopyOrCut(true);
                   }), this);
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

std::string DBMemo::Text() const { return ShownText() + m_heldTail; }

std::string DBMemo::ShownText() const {
  auto buffer = const_cast<Gtk::TextView&>(m_view).get_buffer();
  return TextBetween(buffer->begin(), buffer->end());
}

std::string DBMemo::TextBetween(Gtk::TextIter start, const Gtk::TextIter& end) const {
  std::string text;
  while (start < end) {
    Gtk::TextIter breakStart = start;
    if (!breakStart.begins_tag(m_softBreak) && !breakStart.forward_to_tag_toggle(m_softBreak))
      breakStart = end;
    if (end < breakStart) breakStart = end;
    text += start.get_text(breakStart).raw();
    if (breakStart == end) break;
    start = breakStart;
    start.forward_to_tag_toggle(m_softBreak);  // past the break
  }
  return text;
}

void DBMemo::AppendShown(const std::string& text) {
  auto buffer = m_view.get_buffer();
  std::size_t lineStart = 0;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    lineEnd = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    const std::string_view line(text.data() + lineStart, lineEnd - lineStart);
    if (line.size() <= kShownLineBytes) {
      buffer->insert(buffer->end(), line.data(), line.data() + line.size());
    } else {
      const std::string whole(line);
      for (std::size_t from = 0; from < whole.size();) {
        const std::size_t to = PieceEnd(whole, from);
        buffer->insert(buffer->end(), whole.data() + from, whole.data() + to);
        if (to < whole.size() && whole[to] != '\n') buffer->insert_with_tag(buffer->end(), "\n", m_softBreak);
        from = to;
      }
    }
    lineStart = lineEnd;
  }
}

void DBMemo::SetText(const Glib::ustring& text) {
  m_heldTail.clear();
  m_commandSetting = true;
  m_view.get_buffer()->set_text("");
  AppendShown(text.raw());
  m_commandSetting = false;
}

// Typed or pasted text is the user's, never one of the memo's breaks.
void DBMemo::OnInsertTextAfter(const Gtk::TextIter& where, const Glib::ustring& text, int) {
  Gtk::TextIter start = where;
  start.backward_chars(static_cast<int>(text.size()));
  m_view.get_buffer()->remove_tag(m_softBreak, start, where);
}

void DBMemo::OnCopyOrCut(bool cut) {
  auto buffer = m_view.get_buffer();
  Gtk::TextIter start, end;
  if (!buffer->get_selection_bounds(start, end)) return;
  Gtk::Clipboard::get()->set_text(TextBetween(start, end));
  if (cut && m_view.get_editable()) buffer->erase_interactive(start, end, true);
  g_signal_stop_emission_by_name(m_view.gobj(), cut ? "cut-clipboard" : "copy-clipboard");
}

void DBMemo::DataChanged() {
  std::string field;
  try {
    field = FieldText();
  } catch (...) {
    m_unread = true;
    m_view.set_editable(false);
    m_loading = true;
    ShowText("");
    m_loading = false;
    throw;
  }
  m_unread = false;
  m_view.set_editable(CanModify());
  Glib::ustring text = ReadableText(std::move(field));
  if (Text() == text.raw()) return;
  m_loading = true;
  ShowText(text);
  m_loading = false;
}

void DBMemo::ReadAgain() {
  if (m_unread) DataChanged();
}

void DBMemo::ShowText(const Glib::ustring& text) {
  m_heldTail.clear();
  const std::string& bytes = text.raw();
  const std::size_t head = HeadBytes();
  m_view.get_buffer()->set_text("");
  if (bytes.size() <= 2 * head || m_view.has_focus() || !text.validate()) {
    AppendShown(bytes);
    return;
  }
  std::size_t cut = head;
  while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;  // a character's start
  AppendShown(bytes.substr(0, cut));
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
  AppendShown(tail);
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
