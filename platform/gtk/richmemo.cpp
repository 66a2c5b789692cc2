#include "platform/gtk/richmemo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>

#include "platform/rtf/rtf.h"

namespace pattario {

namespace {

// Font sizes are given in points; the pixel sizes of the program count 96 to the inch.
constexpr double kPixelsPerInch = 96.0;

int LineCount(GtkTextBuffer* buffer) { return gtk_text_buffer_get_line_count(buffer); }

int LineOf(const GtkTextIter& iter) { return gtk_text_iter_get_line(&iter); }

}  // namespace

// Marks the editor's own changes of the buffer: they neither inherit attributes nor emit
// signal_changed one by one (one emission at the end when the text changed).
class RichMemo::InternalChange {
 public:
  explicit InternalChange(RichMemo& memo) : m_memo(memo) { ++m_memo.m_internal; }
  ~InternalChange() {
    if (--m_memo.m_internal == 0 && m_memo.m_textChangedInside) {
      m_memo.m_textChangedInside = false;
      m_memo.m_signalChanged.emit();
    }
  }
  InternalChange(const InternalChange&) = delete;
  InternalChange& operator=(const InternalChange&) = delete;

 private:
  RichMemo& m_memo;
};

RichMemo::RichMemo() : m_buffer(m_view.get_buffer()) {
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  set_shadow_type(Gtk::SHADOW_IN);
  m_view.set_wrap_mode(Gtk::WRAP_WORD);
  add(m_view);
  m_view.show();
  m_rich.DefaultAttributes = FontParamsOf(m_view.get_style()->get_font());

  GtkTextBuffer* b = m_buffer->gobj();
  m_handlers = ScopedHandlers(b, {
      g_signal_connect(b, "insert-text", G_CALLBACK(OnInsertText), this),
      g_signal_connect_after(b, "insert-text", G_CALLBACK(OnInsertTextAfter), this),
      g_signal_connect(b, "delete-range", G_CALLBACK(OnDeleteRange), this),
      g_signal_connect_after(b, "delete-range", G_CALLBACK(OnDeleteRangeAfter), this),
      g_signal_connect(b, "begin-user-action", G_CALLBACK(OnBeginUserAction), this),
      g_signal_connect(b, "end-user-action", G_CALLBACK(OnEndUserAction), this),
      g_signal_connect(b, "mark-set", G_CALLBACK(OnMarkSet), this),
  });
  m_changedConnection = m_buffer->signal_changed().connect([this] {
    if (m_internal > 0)
      m_textChangedInside = true;
    else
      m_signalChanged.emit();
  });
  m_view.signal_button_release_event().connect(
      [this](GdkEventButton* event) {
        const Gtk::Allocation area = m_view.get_allocation();
        if (event->button == 1 && event->x >= 0 && event->y >= 0 && event->x < area.get_width() &&
            event->y < area.get_height())
          m_signalClick.emit();
        return false;
      },
      false);
  m_view.signal_style_changed().connect(
      [this](const Glib::RefPtr<Gtk::Style>&) { KeepSelectionVisible(); });
  // The view offers the buffer's selection as PRIMARY once realized and takes the offer back
  // when unrealized: withdraw it after the one, give it back before the other.
  m_view.signal_realize().connect([this] { OfferPrimarySelection(false); });
  m_view.signal_unrealize().connect([this] { OfferPrimarySelection(true); }, false);
  // Before the view's own handler, which would otherwise take the keys.
  m_view.signal_key_press_event().connect([this](GdkEventKey* event) { return OnKeyPress(event); },
                                         false);
  KeepSelectionVisible();
}

RichMemo::~RichMemo() {
  OfferPrimarySelection(true);  // the view takes it back as it goes, with no handler of ours left
  for (const PendingInsert& p : m_pending) {
    m_buffer->delete_mark(p.start);
    m_buffer->delete_mark(p.end);
  }
}

// Without the focus GtkTextView draws the selection in the "active" colours; make them
// the selected colours so that a selection stays in view while the user works the toolbar.
void RichMemo::KeepSelectionVisible() {
  if (m_restyling) return;
  m_restyling = true;
  const Glib::RefPtr<Gtk::Style> style = m_view.get_style();
  const Gdk::Color base = style->get_base(Gtk::STATE_SELECTED);
  const Gdk::Color text = style->get_text(Gtk::STATE_SELECTED);
  if (style->get_base(Gtk::STATE_ACTIVE) != base) m_view.modify_base(Gtk::STATE_ACTIVE, base);
  if (style->get_text(Gtk::STATE_ACTIVE) != text) m_view.modify_text(Gtk::STATE_ACTIVE, text);
  m_restyling = false;
}

// GtkTextBuffer collapses its selection when another widget or program takes the PRIMARY
// selection, and a dialog's entry takes it as it gets the focus: the font or colour the user
// then confirms would find nothing selected. The editor's selection is what the toolbar and
// its dialogs work on, so the editor does not offer it as PRIMARY (middle-click pasting from
// the editor into other programs is given up; pasting into it still works).
void RichMemo::OfferPrimarySelection(bool offer) {
  GtkWidget* view = GTK_WIDGET(m_view.gobj());
  if (!gtk_widget_get_realized(view) || m_primaryWithdrawn == !offer) return;
  GtkClipboard* primary = gtk_widget_get_clipboard(view, GDK_SELECTION_PRIMARY);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(m_view.gobj());
  if (offer)
    gtk_text_buffer_add_selection_clipboard(buffer, primary);
  else
    gtk_text_buffer_remove_selection_clipboard(buffer, primary);
  m_primaryWithdrawn = !offer;
}

void RichMemo::SetModified(bool modified) {
  if (modified) m_signalEdited.emit();
  if (m_modified == modified) return;
  m_modified = modified;
  m_signalModifiedChanged.emit();
}

void RichMemo::SetDefaultFont(const Pango::FontDescription& font) {
  m_view.modify_font(font);
  m_rich.DefaultAttributes = FontParamsOf(font);
}

Pango::FontDescription RichMemo::DocumentFont() {
  const TFontParams document = RtfDefaultFont();
  Pango::FontDescription font;
  font.set_family(document.Name.str());
  font.set_absolute_size(std::lround(document.Size * kPixelsPerInch / 72.0) * PANGO_SCALE);
  return font;
}

TFontParams RichMemo::FontParamsOf(const Pango::FontDescription& font, TColor color) {
  TFontParams params;
  params.Name = font.get_family().raw();
  const double size = static_cast<double>(font.get_size()) / PANGO_SCALE;
  params.Size = static_cast<std::int32_t>(
      std::lround(font.get_size_is_absolute() ? size * 72.0 / kPixelsPerInch : size));
  if (font.get_weight() >= Pango::WEIGHT_SEMIBOLD) params.Style |= fsBold;
  if (font.get_style() != Pango::STYLE_NORMAL) params.Style |= fsItalic;
  params.Color = color;
  return params;
}

GtkTextIter RichMemo::IterAt(std::int64_t offset) const {
  GtkTextIter iter;
  gtk_text_buffer_get_iter_at_offset(
      m_buffer->gobj(), &iter, static_cast<gint>(std::clamp<std::int64_t>(offset, 0, CharCount())));
  return iter;
}

int RichMemo::CharCount() const { return gtk_text_buffer_get_char_count(m_buffer->gobj()); }

// ---- Paragraph alignment ------------------------------------------------------------------

void RichMemo::SetParaAlignment(int start, int length, TParaAlignment alignment) {
  InternalChange change(*this);
  const GtkTextIter first = IterAt(start);
  const std::int64_t firstOffset = gtk_text_iter_get_offset(&first);
  const std::int64_t endOffset =
      std::min<std::int64_t>(firstOffset + std::max(length, 0), CharCount());
  const GtkTextIter last = IterAt(std::max(firstOffset, endOffset - 1));
  EditHistory::Step step = StartStep(LineOf(first), LineOf(last));
  step.selectionBefore = {static_cast<int>(firstOffset), static_cast<int>(endOffset)};
  m_rich.AlignParagraphs(LineOf(first), LineOf(last), alignment);
  step.selectionAfter = step.selectionBefore;
  FinishStep(std::move(step), 0);
  SetModified(true);
}

TParaAlignment RichMemo::GetParaAlignment(int offset) const {
  const GtkTextIter iter = IterAt(offset);
  return m_rich.LineAlignment(gtk_text_iter_get_line(&iter));
}

bool RichMemo::GetParaRange(int offset, int& start, int& length) const {
  GtkTextIter iter = IterAt(offset);
  gtk_text_iter_set_line_offset(&iter, 0);
  start = gtk_text_iter_get_offset(&iter);
  length = gtk_text_iter_get_chars_in_line(&iter);
  return true;
}

// ---- Selection ----------------------------------------------------------------------------

int RichMemo::SelStart() const {
  GtkTextIter start, end;
  gtk_text_buffer_get_selection_bounds(m_buffer->gobj(), &start, &end);
  return gtk_text_iter_get_offset(&start);
}

int RichMemo::SelLength() const {
  GtkTextIter start, end;
  gtk_text_buffer_get_selection_bounds(m_buffer->gobj(), &start, &end);
  return gtk_text_iter_get_offset(&end) - gtk_text_iter_get_offset(&start);
}

void RichMemo::SetSelStart(int start) {
  const GtkTextIter at = IterAt(start);
  gtk_text_buffer_place_cursor(m_buffer->gobj(), &at);
  m_view.scroll_mark_onscreen(m_buffer->get_insert());
}

void RichMemo::SetSelLength(int length) {
  const int start = SelStart();
  const GtkTextIter from = IterAt(start);
  const GtkTextIter to = IterAt(std::int64_t{start} + std::max(length, 0));
  gtk_text_buffer_select_range(m_buffer->gobj(), &to, &from);
  m_view.scroll_mark_onscreen(m_buffer->get_insert());
}

void RichMemo::SelectAll() {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(m_buffer->gobj(), &start, &end);
  gtk_text_buffer_select_range(m_buffer->gobj(), &end, &start);
}

// ---- Character attributes -----------------------------------------------------------------

bool RichMemo::GetTextAttributes(int offset, TFontParams& params) const {
  if (offset < 0 || offset >= CharCount()) {
    params = m_rich.DefaultAttributes;
    return false;
  }
  params = m_rich.FormatAt(IterAt(offset)).font;
  return true;
}

void RichMemo::SetTextAttributes(int start, int length, const TFontParams& params) {
  if (length <= 0) return;
  InternalChange change(*this);
  const GtkTextIter from = IterAt(start);
  const GtkTextIter to = IterAt(std::int64_t{gtk_text_iter_get_offset(&from)} + length);
  if (gtk_text_iter_equal(&from, &to)) return;
  GtkTextIter last = to;
  gtk_text_iter_backward_char(&last);
  EditHistory::Step step = StartStep(LineOf(from), LineOf(last));
  step.selectionBefore = {gtk_text_iter_get_offset(&from), gtk_text_iter_get_offset(&to)};
  m_rich.RemoveAttributeTags(from, to);
  for (GtkTextTag* tag : m_rich.TagsFor(params))
    gtk_text_buffer_apply_tag(m_buffer->gobj(), tag, &from, &to);
  step.selectionAfter = step.selectionBefore;
  FinishStep(std::move(step), 0);
  SetModified(true);
}

void RichMemo::SetTextAttributes(int start, int length, const Pango::FontDescription& font,
                                 TColor color) {
  SetTextAttributes(start, length, FontParamsOf(font, color));
}

void RichMemo::ReplaceText(int start, int length, const std::string& text) {
  if (length <= 0) return;
  GtkTextBuffer* b = m_buffer->gobj();
  GtkTextIter from = IterAt(start);
  GtkTextIter to = IterAt(std::int64_t{gtk_text_iter_get_offset(&from)} + length);
  const int first = gtk_text_iter_get_offset(&from);
  const TFontParams font = m_rich.FormatAt(from).font;
  // Tags applied inside the user action are the text's own: the neighbour's are not given.
  gtk_text_buffer_begin_user_action(b);
  gtk_text_buffer_delete(b, &from, &to);
  gtk_text_buffer_insert(b, &from, text.data(), static_cast<gint>(text.size()));
  const GtkTextIter begin = IterAt(first);
  for (GtkTextTag* tag : m_rich.TagsFor(font)) gtk_text_buffer_apply_tag(b, tag, &begin, &from);
  gtk_text_buffer_end_user_action(b);
}

// ---- Content ------------------------------------------------------------------------------

void RichMemo::SetRichText(const RichText& document) {
  InternalChange change(*this);
  GtkTextBuffer* b = m_buffer->gobj();
  Clear();
  InsertParagraphs(0, document.Paragraphs, true, true);
  GtkTextIter at;
  if (!document.Paragraphs.empty()) {
    const Paragraph& last = document.Paragraphs.back();
    if (last.BreakFont != m_rich.DefaultAttributes) m_rich.TailFont = last.BreakFont;
    gtk_text_buffer_get_end_iter(b, &at);
    if (gtk_text_iter_starts_line(&at)) m_rich.TailAlignment = last.Alignment;
  }
  gtk_text_buffer_get_start_iter(b, &at);
  gtk_text_buffer_place_cursor(b, &at);
  SetModified(false);
}

void RichMemo::InsertParagraphs(int offset, const std::vector<Paragraph>& paragraphs, bool openEnd,
                                bool tagAwayFromView) {
  const RichBuffer::InsertedText inserted = m_rich.InsertText(offset, paragraphs, openEnd);
  if (inserted.pieces.empty()) return;
  // The text went in in the view's sight: GTK 2 drops the layout it cached for a line (the
  // caret's, before the view laid it out) only when it sees the line change. Tagged away from
  // the view, which then lays the text out once.
  struct Detached {
    GtkTextView* view;
    GtkTextBuffer* buffer;
    RichMemo* memo;
    ~Detached() {
      if (!buffer) return;
      gtk_text_view_set_buffer(view, buffer);
      memo->OfferPrimarySelection(false);
    }
  } detached{m_view.gobj(), tagAwayFromView ? m_buffer->gobj() : nullptr, this};
  if (tagAwayFromView) {
    OfferPrimarySelection(true);  // what the view takes back as it lets the buffer go
    gtk_text_view_set_buffer(m_view.gobj(), nullptr);
  }
  m_rich.ApplyTags(inserted);
}

RichText RichMemo::GetRichText() const {
  return RichText{m_rich.LineParagraphs(0, LineCount(m_buffer->gobj()))};
}

std::string RichMemo::Rtf() const {
  try {
    return WriteRtf(GetRichText());
  } catch (const std::exception&) {
    return {};
  }
}

void RichMemo::SetRtf(std::string_view rtf) {
  if (rtf.empty()) {
    Clear();
    return;
  }
  try {
    SetRichText(ReadRtf(rtf, m_rich.DefaultAttributes));
  } catch (const std::exception&) {
    // The import reports nothing; the editor keeps what was read before the failure.
  }
}

void RichMemo::SaveRichText(std::ostream& out) const {
  const std::string rtf = Rtf();
  out.write(rtf.data(), static_cast<std::streamsize>(rtf.size()));
}

std::vector<std::string> RichMemo::Lines() const { return PlainLines(GetRichText()); }

std::string RichMemo::Text() const {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(m_buffer->gobj(), &start, &end);
  gchar* text = gtk_text_iter_get_text(&start, &end);
  std::string out(text);
  g_free(text);
  return out;
}

void RichMemo::Clear() {
  InternalChange change(*this);
  for (const PendingInsert& p : m_pending) {
    m_buffer->delete_mark(p.start);
    m_buffer->delete_mark(p.end);
  }
  m_pending.clear();
  gtk_text_buffer_set_text(m_buffer->gobj(), "", 0);
  m_rich.TailAlignment = paLeft;
  m_rich.TailFont.reset();
  ClearHistory();
  SetModified(false);
}

// ---- The user's edits ---------------------------------------------------------------------
//
// Text the user types or pastes takes the attributes of its neighbour (the character
// before it, or at the start of a paragraph the one after it) where it brings none of its
// own, and the alignment of the paragraph it went into; a paragraph that an edit joins or
// splits stays aligned whole. Pasted text keeps the attributes it brought with it: GTK
// applies them after inserting the text, inside the same user action, so the neighbour's
// attributes are given when the user action ends, to what is still without tags.

void RichMemo::OnInsertText(GtkTextBuffer* buffer, GtkTextIter* at, gchar* text, gint len,
                            gpointer data) {
  auto* memo = static_cast<RichMemo*>(data);
  if (RichBuffer::HasLineSeparator(text, len)) {
    const std::string clean = RichBuffer::OnlyNewlines(text, len);
    g_signal_stop_emission_by_name(buffer, "insert-text");
    gtk_text_buffer_insert(buffer, at, clean.data(), static_cast<gint>(clean.size()));
    return;
  }
  if (memo->m_internal > 0) return;
  memo->NoteUserEdit(LineOf(*at), LineOf(*at));
  Recording& recording = *memo->m_recording;
  ++recording.inserts;
  recording.chars = static_cast<int>(g_utf8_strlen(text, len));
  recording.typed = g_utf8_get_char_validated(text, len);
  GtkTextIter caret;
  gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
  recording.atCaret = gtk_text_iter_equal(&caret, at);
  recording.step.editStart = gtk_text_iter_get_offset(at);
  recording.step.editEnd = recording.step.editStart + recording.chars;
  if (gtk_text_iter_is_end(at)) memo->m_rich.TailFont.reset();
  memo->m_capturedAlignment = memo->m_rich.LineAlignment(gtk_text_iter_get_line(at));
}

void RichMemo::OnInsertTextAfter(GtkTextBuffer* buffer, GtkTextIter* end, gchar* text, gint len,
                                 gpointer data) {
  auto* memo = static_cast<RichMemo*>(data);
  if (memo->m_internal > 0) return;
  GtkTextIter start = *end;
  gtk_text_iter_backward_chars(&start, static_cast<gint>(g_utf8_strlen(text, len)));
  // Inserted inside a tagged range, GtkTextBuffer gives the text the range's tags; start
  // clean, so that only tags the inserter applies itself (pasting does) count as its own.
  memo->m_rich.RemoveAttributeTags(start, *end);
  memo->m_rich.RemoveAlignmentTags(start, *end);
  PendingInsert pending{
      Glib::wrap(gtk_text_buffer_create_mark(buffer, nullptr, &start, TRUE), true),
      Glib::wrap(gtk_text_buffer_create_mark(buffer, nullptr, end, FALSE), true),
      memo->m_capturedAlignment};
  memo->m_pending.push_back(std::move(pending));
  if (!memo->m_inUserAction) memo->ProcessPendingInserts();
  memo->SetModified(true);
  if (!memo->m_inUserAction) memo->FinishUserEdit();
}

void RichMemo::ProcessPendingInserts() {
  InternalChange change(*this);
  GtkTextBuffer* b = m_buffer->gobj();
  std::vector<PendingInsert> pending;
  pending.swap(m_pending);
  for (const PendingInsert& p : pending) {
    GtkTextIter start, end;
    gtk_text_buffer_get_iter_at_mark(b, &start, p.start->gobj());
    gtk_text_buffer_get_iter_at_mark(b, &end, p.end->gobj());
    m_buffer->delete_mark(p.start);
    m_buffer->delete_mark(p.end);
    if (gtk_text_iter_compare(&start, &end) >= 0) continue;

    GtkTextIter neighbour = start;
    bool hasNeighbour = true;
    if (!gtk_text_iter_starts_line(&start) || gtk_text_iter_is_end(&end))
      hasNeighbour = gtk_text_iter_backward_char(&neighbour);
    else
      neighbour = end;
    if (hasNeighbour) {
      GSList* tags = gtk_text_iter_get_tags(&neighbour);
      std::vector<GtkTextTag*> inherited;
      for (GSList* item = tags; item; item = item->next) {
        auto* tag = static_cast<GtkTextTag*>(item->data);
        if (m_rich.IsAttributeTag(tag)) inherited.push_back(tag);
      }
      g_slist_free(tags);
      if (!inherited.empty()) {
        for (GtkTextIter at = start; gtk_text_iter_compare(&at, &end) < 0;) {
          GtkTextIter next = at;
          gtk_text_iter_forward_to_tag_toggle(&next, nullptr);
          if (gtk_text_iter_compare(&next, &end) > 0) next = end;
          if (!m_rich.FormatAt(at).tagged)
            for (GtkTextTag* tag : inherited) gtk_text_buffer_apply_tag(b, tag, &at, &next);
          at = next;
        }
      }
    }

    const int firstLine = gtk_text_iter_get_line(&start);
    const int lastLine = gtk_text_iter_get_line(&end);
    m_rich.AlignParagraphs(firstLine, firstLine, p.alignment);
    for (int line = firstLine + 1; line <= lastLine; ++line) {
      GtkTextIter lineStart;
      gtk_text_buffer_get_iter_at_line(b, &lineStart, line);
      const std::optional<TParaAlignment> own =
          gtk_text_iter_is_end(&lineStart) ? std::nullopt : m_rich.FormatAt(lineStart).alignment;
      m_rich.AlignParagraphs(line, line, own.value_or(p.alignment));
    }
  }
}

void RichMemo::OnDeleteRange(GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end, gpointer data) {
  auto* memo = static_cast<RichMemo*>(data);
  if (memo->m_internal > 0) return;
  GtkTextIter from = *start, to = *end;
  gtk_text_iter_order(&from, &to);
  memo->NoteUserEdit(LineOf(from), LineOf(to));
  Recording& recording = *memo->m_recording;
  ++recording.deletes;
  recording.step.editStart = gtk_text_iter_get_offset(&from);
  recording.step.editEnd = gtk_text_iter_get_offset(&to);
  recording.chars = recording.step.editEnd - recording.step.editStart;
  memo->m_capturedAlignment = memo->m_rich.LineAlignment(gtk_text_iter_get_line(&from));
  if (gtk_text_iter_is_end(&to)) memo->m_rich.TailFont.reset();
}

void RichMemo::OnDeleteRangeAfter(GtkTextBuffer*, GtkTextIter* start, GtkTextIter*, gpointer data) {
  auto* memo = static_cast<RichMemo*>(data);
  if (memo->m_internal > 0) return;
  {
    InternalChange change(*memo);
    const int line = gtk_text_iter_get_line(start);
    memo->m_rich.AlignParagraphs(line, line, memo->m_capturedAlignment);
    memo->SetModified(true);
  }
  if (!memo->m_inUserAction) memo->FinishUserEdit();
}

void RichMemo::OnBeginUserAction(GtkTextBuffer*, gpointer data) {
  static_cast<RichMemo*>(data)->m_inUserAction = true;
}

void RichMemo::OnEndUserAction(GtkTextBuffer*, gpointer data) {
  auto* memo = static_cast<RichMemo*>(data);
  memo->m_inUserAction = false;
  memo->ProcessPendingInserts();
  memo->FinishUserEdit();
}

// ---- Undo ---------------------------------------------------------------------------------
//
// The history (EditHistory) keeps whole lines before and after each edit; the editor records
// them as the user's edit goes and puts them back on undo and redo.

EditHistory::Snapshot RichMemo::SnapshotOf(int firstLine, int count) const {
  EditHistory::Snapshot snapshot{m_rich.LineParagraphs(firstLine, count), std::nullopt, paLeft};
  if (firstLine + count >= LineCount(m_buffer->gobj())) {
    snapshot.tailFont = m_rich.TailFont;
    snapshot.tailAlignment = m_rich.TailAlignment;
  }
  return snapshot;
}

void RichMemo::ReplaceLines(int firstLine, std::size_t count, bool toEnd,
                            const EditHistory::Snapshot& with) {
  InternalChange change(*this);
  GtkTextBuffer* b = m_buffer->gobj();
  GtkTextIter from, to;
  gtk_text_buffer_get_iter_at_line(b, &from, firstLine);
  if (toEnd)
    gtk_text_buffer_get_end_iter(b, &to);
  else
    gtk_text_buffer_get_iter_at_line(b, &to, firstLine + static_cast<int>(count));
  const int offset = gtk_text_iter_get_offset(&from);
  gtk_text_buffer_delete(b, &from, &to);
  InsertParagraphs(offset, with.paragraphs, toEnd);
  if (toEnd) {
    m_rich.TailFont = with.tailFont;
    m_rich.TailAlignment = with.tailAlignment;
  }
}

EditHistory::Selection RichMemo::CurrentSelection() const {
  return {SelStart(), SelStart() + SelLength()};
}

void RichMemo::Select(EditHistory::Selection selection) {
  const GtkTextIter from = IterAt(selection.start);
  const GtkTextIter to = IterAt(selection.end);
  gtk_text_buffer_select_range(m_buffer->gobj(), &to, &from);
  m_view.scroll_mark_onscreen(m_buffer->get_insert());
}

EditHistory::Step RichMemo::StartStep(int firstLine, int lastLine) const {
  EditHistory::Step step;
  step.firstLine = firstLine;
  step.toEnd = lastLine + 1 >= LineCount(m_buffer->gobj());
  step.before = SnapshotOf(firstLine, lastLine - firstLine + 1);
  step.selectionBefore = CurrentSelection();
  return step;
}

void RichMemo::FinishStep(EditHistory::Step step, int lineDelta) {
  step.after = SnapshotOf(step.firstLine, static_cast<int>(step.before.paragraphs.size()) + lineDelta);
  m_history.Record(std::move(step));
}

void RichMemo::SetUndoLimits(std::size_t steps, std::size_t bytes) { m_history.SetLimits(steps, bytes); }

void RichMemo::ClearHistory() {
  m_history.Clear();
  m_recording.reset();
}

// Called before every change of the user, with the lines it touches as they are now. The
// first change of an edit takes them as they were; a later one elsewhere (dragging text moves
// it) widens the range by lines that are still unchanged.
void RichMemo::NoteUserEdit(int firstLine, int lastLine) {
  const int lines = LineCount(m_buffer->gobj());
  if (!m_recording) {
    m_recording.emplace();
    m_recording->step = StartStep(firstLine, lastLine);
    m_recording->lastLine = lastLine;
    m_recording->linesBefore = lines;
    return;
  }
  Recording& r = *m_recording;
  EditHistory::Step& step = r.step;
  if (firstLine < step.firstLine) {
    std::vector<Paragraph> above = m_rich.LineParagraphs(firstLine, step.firstLine - firstLine);
    step.before.paragraphs.insert(step.before.paragraphs.begin(),
                                  std::make_move_iterator(above.begin()),
                                  std::make_move_iterator(above.end()));
    step.firstLine = firstLine;
  }
  const int currentLast = r.lastLine + lines - r.linesBefore;
  if (lastLine > currentLast) {
    const EditHistory::Snapshot below = SnapshotOf(currentLast + 1, lastLine - currentLast);
    step.before.paragraphs.insert(step.before.paragraphs.end(), below.paragraphs.begin(),
                                  below.paragraphs.end());
    step.before.tailFont = below.tailFont;
    step.before.tailAlignment = below.tailAlignment;
    r.lastLine += lastLine - currentLast;
    step.toEnd = lastLine + 1 >= lines;
  }
}

void RichMemo::FinishUserEdit() {
  if (!m_recording) return;
  Recording r = std::move(*m_recording);
  m_recording.reset();
  EditHistory::Step& step = r.step;
  const int lineDelta = LineCount(m_buffer->gobj()) - r.linesBefore;
  if (r.inserts == 1 && r.deletes == 0 && r.chars == 1 && r.atCaret) {
    step.kind = EditHistory::StepKind::Typing;
    step.wordEnded = g_unichar_isspace(r.typed);
  } else if (r.deletes == 1 && r.inserts == 0 && r.chars == 1 && lineDelta == 0) {
    step.kind = EditHistory::StepKind::Deleting;
  }
  step.selectionAfter = CurrentSelection();
  FinishStep(std::move(step), lineDelta);
}

void RichMemo::PutBack(const EditHistory::Step& step, std::size_t count,
                       const EditHistory::Snapshot& with, EditHistory::Selection selection) {
  InternalChange change(*this);
  ReplaceLines(step.firstLine, count, step.toEnd, with);
  Select(selection);
}

void RichMemo::Undo() {
  if (m_inUserAction) return;
  if (m_history.Undo(sigc::mem_fun(*this, &RichMemo::PutBack))) SetModified(true);
}

void RichMemo::Redo() {
  if (m_inUserAction) return;
  if (m_history.Redo(sigc::mem_fun(*this, &RichMemo::PutBack))) SetModified(true);
}

// Typing moves the caret without setting it; anything that sets it (a click, the arrow keys,
// SetSelStart) makes the next typing a step of its own.
void RichMemo::OnMarkSet(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, gpointer data) {
  if (mark == gtk_text_buffer_get_insert(buffer))
    static_cast<RichMemo*>(data)->m_history.BreakJoining();
}

bool RichMemo::OnKeyPress(const GdkEventKey* event) {
  if (!m_view.get_editable()) return false;
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_z) {
    Undo();
    return true;
  }
  if ((modifiers == GDK_CONTROL_MASK && key == GDK_KEY_y) ||
      (modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_KEY_z)) {
    Redo();
    return true;
  }
  return false;
}

}  // namespace pattario
