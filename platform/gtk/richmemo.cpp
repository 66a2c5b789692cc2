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
// Sizes beyond this are kept in the record but drawn at this size.
constexpr int kLargestDrawnSize = 1638;

bool HasLineSeparator(const char* text, int len) {
  if (std::memchr(text, '\r', len)) return true;
  for (int i = 0; i + 2 < len; ++i)
    if (text[i] == '\xE2' && text[i + 1] == '\x80' && text[i + 2] == '\xA9') return true;
  return false;
}

// GtkTextBuffer also breaks lines at "\r", "\r\n" and U+2029; the editor keeps "\n" only,
// so that a paragraph break is always one character.
std::string OnlyNewlines(const char* text, int len) {
  std::string out;
  out.reserve(len);
  for (int i = 0; i < len; ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < len && text[i + 1] == '\n') ++i;
    } else if (i + 2 < len && text[i] == '\xE2' && text[i + 1] == '\x80' && text[i + 2] == '\xA9') {
      out += '\n';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Appends a run's text for the buffer: valid UTF-8 without NUL characters, and without line
// breaks (a run holds none; a stray "\n", "\r" or U+2029 becomes a blank). Answers the
// characters appended. Text that needs no repair (nearly all) is appended as it is, without
// a copy of its own.
std::size_t AppendInsertable(std::string& out, std::string_view text) {
  const auto clean = [](std::string_view piece) {
    for (const char c : piece)
      if (c == '\0' || c == '\n' || c == '\r' || c == '\xE2') return false;
    return g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr) != FALSE;
  };
  if (clean(text)) {
    out.append(text);
    return static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
  }
  std::string repaired(text);
  std::erase(repaired, '\0');
  if (!g_utf8_validate(repaired.data(), static_cast<gssize>(repaired.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(repaired.data(), static_cast<gssize>(repaired.size()));
    repaired = valid;
    g_free(valid);
  }
  for (std::size_t i = 0; i < repaired.size(); ++i) {
    if (repaired[i] == '\n' || repaired[i] == '\r') {
      repaired[i] = ' ';
    } else if (repaired.compare(i, 3, "\xE2\x80\xA9") == 0) {
      repaired.replace(i, 3, " ");
    }
  }
  out += repaired;
  return static_cast<std::size_t>(g_utf8_strlen(repaired.data(), static_cast<gssize>(repaired.size())));
}

// A character record with its paragraph's alignment, as the buffer's tags express it.
struct TagSetKey {
  const TFontParams* font;
  TParaAlignment alignment;
  bool operator==(const TagSetKey& other) const {
    return alignment == other.alignment && *font == *other.font;
  }
};

struct TagSetKeyHash {
  std::size_t operator()(const TagSetKey& key) const {
    const TFontParams& f = *key.font;
    std::size_t h = std::hash<std::string>()(f.Name);
    for (const std::uint64_t v : {std::uint64_t(f.Size), std::uint64_t(f.Color), std::uint64_t(f.Style),
                                  std::uint64_t(f.HasBkClr), std::uint64_t(f.BkColor),
                                  std::uint64_t(f.VScriptPos), std::uint64_t(key.alignment)})
      h = h * 1000003u ^ std::hash<std::uint64_t>()(v);
    return h;
  }
};

GdkColor GdkColorOf(TColor color) {
  GdkColor c{};
  c.red = static_cast<guint16>((color & 0xFF) * 257);
  c.green = static_cast<guint16>(((color >> 8) & 0xFF) * 257);
  c.blue = static_cast<guint16>(((color >> 16) & 0xFF) * 257);
  return c;
}

int LineCount(GtkTextBuffer* buffer) { return gtk_text_buffer_get_line_count(buffer); }

int LineOf(const GtkTextIter& iter) { return gtk_text_iter_get_line(&iter); }

std::size_t BytesOf(const std::vector<Paragraph>& paragraphs) {
  std::size_t bytes = paragraphs.size() * sizeof(Paragraph);
  for (const Paragraph& paragraph : paragraphs) {
    bytes += paragraph.BreakFont.Name.size();
    for (const TextRun& run : paragraph.Runs)
      bytes += sizeof(TextRun) + run.Text.size() + run.Font.Name.size();
  }
  return bytes;
}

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
  m_defaultAttributes = FontParamsOf(m_view.get_style()->get_font());

  GtkTextBuffer* b = m_buffer->gobj();
  m_handlerIds = {
      g_signal_connect(b, "insert-text", G_CALLBACK(OnInsertText), this),
      g_signal_connect_after(b, "insert-text", G_CALLBACK(OnInsertTextAfter), this),
      g_signal_connect(b, "delete-range", G_CALLBACK(OnDeleteRange), this),
      g_signal_connect_after(b, "delete-range", G_CALLBACK(OnDeleteRangeAfter), this),
      g_signal_connect(b, "begin-user-action", G_CALLBACK(OnBeginUserAction), this),
      g_signal_connect(b, "end-user-action", G_CALLBACK(OnEndUserAction), this),
      g_signal_connect(b, "mark-set", G_CALLBACK(OnMarkSet), this),
  };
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
  m_changedConnection.disconnect();
  for (gulong id : m_handlerIds) g_signal_handler_disconnect(m_buffer->gobj(), id);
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
  m_defaultAttributes = FontParamsOf(font);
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

// ---- Tags -------------------------------------------------------------------------------

GtkTextTag* RichMemo::Tag(TagKind kind, std::int64_t value, const std::string& name) {
  std::string key =
      std::to_string(static_cast<int>(kind)) + ':' + std::to_string(value) + ':' + name;
  if (auto found = m_tagsByKey.find(key); found != m_tagsByKey.end()) return found->second;

  GtkTextTag* tag = gtk_text_tag_new(nullptr);
  switch (kind) {
    case TagKind::Family:
      if (!name.empty()) g_object_set(tag, "family", name.c_str(), nullptr);
      break;
    case TagKind::Size:
      if (value > 0)
        g_object_set(tag, "size-points",
                     static_cast<double>(std::min<std::int64_t>(value, kLargestDrawnSize)),
                     nullptr);
      break;
    case TagKind::Bold:
      g_object_set(tag, "weight", PANGO_WEIGHT_BOLD, nullptr);
      break;
    case TagKind::Italic:
      g_object_set(tag, "style", PANGO_STYLE_ITALIC, nullptr);
      break;
    case TagKind::Underline:
      g_object_set(tag, "underline", PANGO_UNDERLINE_SINGLE, nullptr);
      break;
    case TagKind::StrikeOut:
      g_object_set(tag, "strikethrough", TRUE, nullptr);
      break;
    case TagKind::Color: {
      GdkColor c = GdkColorOf(static_cast<TColor>(value));
      g_object_set(tag, "foreground-gdk", &c, nullptr);
      break;
    }
    case TagKind::BkColor: {
      GdkColor c = GdkColorOf(static_cast<TColor>(value));
      g_object_set(tag, "background-gdk", &c, nullptr);
      break;
    }
    case TagKind::HiddenBkColor:  // a background colour that is not shown (HasBkClr false)
      break;
    case TagKind::VScript: {
      // name holds the size the raised or lowered text is drawn at
      const int points = std::clamp(std::atoi(name.c_str()), 1, kLargestDrawnSize);
      const bool super = value == static_cast<int>(TVScriptPos::vpSuperScript);
      g_object_set(tag, "rise", (super ? points * PANGO_SCALE / 3 : -points * PANGO_SCALE / 5),
                   "scale", PANGO_SCALE_SMALL, nullptr);
      break;
    }
    case TagKind::Alignment: {
      static constexpr GtkJustification kJustification[] = {GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT,
                                                            GTK_JUSTIFY_CENTER, GTK_JUSTIFY_FILL};
      g_object_set(tag, "justification",
                   kJustification[value <= paJustify ? value : std::int64_t{paLeft}], nullptr);
      break;
    }
  }
  gtk_text_tag_table_add(m_buffer->get_tag_table()->gobj(), tag);
  g_object_unref(tag);  // the table keeps it
  m_tagsByKey.emplace(std::move(key), tag);
  m_tagInfo.emplace(tag, TagInfo{kind, name, value});
  (kind == TagKind::Alignment ? m_alignmentTags : m_attributeTags).push_back(tag);
  return tag;
}

std::vector<GtkTextTag*> RichMemo::TagsFor(const TFontParams& p) {
  std::vector<GtkTextTag*> tags{Tag(TagKind::Family, 0, p.Name), Tag(TagKind::Size, p.Size)};
  if (p.Style & fsBold) tags.push_back(Tag(TagKind::Bold, 0));
  if (p.Style & fsItalic) tags.push_back(Tag(TagKind::Italic, 0));
  if (p.Style & fsUnderline) tags.push_back(Tag(TagKind::Underline, 0));
  if (p.Style & fsStrikeOut) tags.push_back(Tag(TagKind::StrikeOut, 0));
  if (p.Color != 0) tags.push_back(Tag(TagKind::Color, p.Color));
  if (p.HasBkClr)
    tags.push_back(Tag(TagKind::BkColor, p.BkColor));
  else if (p.BkColor != 0)
    tags.push_back(Tag(TagKind::HiddenBkColor, p.BkColor));
  if (p.VScriptPos != TVScriptPos::vpNormal)
    tags.push_back(Tag(TagKind::VScript, static_cast<int>(p.VScriptPos),
                       std::to_string(p.Size > 0 ? p.Size : m_defaultAttributes.Size)));
  return tags;
}

RichMemo::CharFormat RichMemo::FormatOf(const std::vector<GtkTextTag*>& tags) const {
  CharFormat format;
  for (GtkTextTag* tag : tags) {
    auto found = m_tagInfo.find(tag);
    if (found == m_tagInfo.end()) continue;
    const TagInfo& info = found->second;
    TFontParams& f = format.font;
    switch (info.kind) {
      case TagKind::Family:
        format.tagged = true;
        f.Name = info.name;
        break;
      case TagKind::Size:
        f.Size = static_cast<std::int32_t>(info.value);
        break;
      case TagKind::Bold:
        f.Style |= fsBold;
        break;
      case TagKind::Italic:
        f.Style |= fsItalic;
        break;
      case TagKind::Underline:
        f.Style |= fsUnderline;
        break;
      case TagKind::StrikeOut:
        f.Style |= fsStrikeOut;
        break;
      case TagKind::Color:
        f.Color = static_cast<TColor>(info.value);
        break;
      case TagKind::BkColor:
        f.HasBkClr = true;
        f.BkColor = static_cast<TColor>(info.value);
        break;
      case TagKind::HiddenBkColor:
        f.BkColor = static_cast<TColor>(info.value);
        break;
      case TagKind::VScript:
        f.VScriptPos = static_cast<TVScriptPos>(info.value);
        break;
      case TagKind::Alignment:
        format.alignment = static_cast<TParaAlignment>(info.value);
        break;
    }
  }
  if (!format.tagged) format.font = m_defaultAttributes;
  return format;
}

namespace {

std::vector<GtkTextTag*> TagsAt(const GtkTextIter& iter) {
  std::vector<GtkTextTag*> tags;
  GSList* list = gtk_text_iter_get_tags(&iter);
  for (GSList* item = list; item; item = item->next) tags.push_back(static_cast<GtkTextTag*>(item->data));
  g_slist_free(list);
  return tags;
}

// Follows the tags in force from one toggle to the next: gtk_text_iter_get_tags walks the
// line from its start every time, which made reading a paragraph of many runs cost the
// square of their number.
void ApplyToggles(const GtkTextIter& at, std::vector<GtkTextTag*>& tags) {
  GSList* off = gtk_text_iter_get_toggled_tags(&at, FALSE);
  for (GSList* item = off; item; item = item->next) std::erase(tags, static_cast<GtkTextTag*>(item->data));
  g_slist_free(off);
  GSList* on = gtk_text_iter_get_toggled_tags(&at, TRUE);
  for (GSList* item = on; item; item = item->next) {
    auto* tag = static_cast<GtkTextTag*>(item->data);
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  g_slist_free(on);
  std::stable_sort(tags.begin(), tags.end(), [](GtkTextTag* a, GtkTextTag* b) {
    return gtk_text_tag_get_priority(a) < gtk_text_tag_get_priority(b);
  });
}

}  // namespace

RichMemo::CharFormat RichMemo::FormatAt(const GtkTextIter& iter) const { return FormatOf(TagsAt(iter)); }

void RichMemo::RemoveAttributeTags(const GtkTextIter& start, const GtkTextIter& end) {
  for (GtkTextTag* tag : m_attributeTags)
    gtk_text_buffer_remove_tag(m_buffer->gobj(), tag, &start, &end);
}

GtkTextIter RichMemo::IterAt(std::int64_t offset) const {
  GtkTextIter iter;
  gtk_text_buffer_get_iter_at_offset(
      m_buffer->gobj(), &iter, static_cast<gint>(std::clamp<std::int64_t>(offset, 0, CharCount())));
  return iter;
}

int RichMemo::CharCount() const { return gtk_text_buffer_get_char_count(m_buffer->gobj()); }

// ---- Paragraph alignment ------------------------------------------------------------------

TParaAlignment RichMemo::LineAlignment(int line) const {
  GtkTextIter start;
  gtk_text_buffer_get_iter_at_line(m_buffer->gobj(), &start, line);
  if (gtk_text_iter_is_end(&start)) return m_tailAlignment;
  return FormatAt(start).alignment.value_or(paLeft);
}

void RichMemo::AlignParagraphs(int firstLine, int lastLine, TParaAlignment alignment) {
  GtkTextBuffer* b = m_buffer->gobj();
  GtkTextIter start, end;
  gtk_text_buffer_get_iter_at_line(b, &start, firstLine);
  if (lastLine + 1 < LineCount(b))
    gtk_text_buffer_get_iter_at_line(b, &end, lastLine + 1);
  else
    gtk_text_buffer_get_end_iter(b, &end);
  for (GtkTextTag* tag : m_alignmentTags) gtk_text_buffer_remove_tag(b, tag, &start, &end);
  gtk_text_buffer_apply_tag(b, Tag(TagKind::Alignment, alignment), &start, &end);
  if (lastLine + 1 >= LineCount(b) && gtk_text_iter_starts_line(&end)) m_tailAlignment = alignment;
}

void RichMemo::SetParaAlignment(int start, int length, TParaAlignment alignment) {
  InternalChange change(*this);
  const GtkTextIter first = IterAt(start);
  const std::int64_t firstOffset = gtk_text_iter_get_offset(&first);
  const std::int64_t endOffset =
      std::min<std::int64_t>(firstOffset + std::max(length, 0), CharCount());
  const GtkTextIter last = IterAt(std::max(firstOffset, endOffset - 1));
  UndoStep step = StartStep(LineOf(first), LineOf(last));
  step.selectionBefore = {static_cast<int>(firstOffset), static_cast<int>(endOffset)};
  AlignParagraphs(LineOf(first), LineOf(last), alignment);
  step.selectionAfter = step.selectionBefore;
  FinishStep(std::move(step), 0);
  SetModified(true);
}

TParaAlignment RichMemo::GetParaAlignment(int offset) const {
  const GtkTextIter iter = IterAt(offset);
  return LineAlignment(gtk_text_iter_get_line(&iter));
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
    params = m_defaultAttributes;
    return false;
  }
  params = FormatAt(IterAt(offset)).font;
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
  UndoStep step = StartStep(LineOf(from), LineOf(last));
  step.selectionBefore = {gtk_text_iter_get_offset(&from), gtk_text_iter_get_offset(&to)};
  RemoveAttributeTags(from, to);
  for (GtkTextTag* tag : TagsFor(params))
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
  const TFontParams font = FormatAt(from).font;
  // Tags applied inside the user action are the text's own: the neighbour's are not given.
  gtk_text_buffer_begin_user_action(b);
  gtk_text_buffer_delete(b, &from, &to);
  gtk_text_buffer_insert(b, &from, text.data(), static_cast<gint>(text.size()));
  const GtkTextIter begin = IterAt(first);
  for (GtkTextTag* tag : TagsFor(font)) gtk_text_buffer_apply_tag(b, tag, &begin, &from);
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
    if (last.BreakFont != m_defaultAttributes) m_tailFont = last.BreakFont;
    gtk_text_buffer_get_end_iter(b, &at);
    if (gtk_text_iter_starts_line(&at)) m_tailAlignment = last.Alignment;
  }
  gtk_text_buffer_get_start_iter(b, &at);
  gtk_text_buffer_place_cursor(b, &at);
  SetModified(false);
}

void RichMemo::InsertParagraphs(int offset, const std::vector<Paragraph>& paragraphs, bool openEnd,
                                bool tagAwayFromView) {
  GtkTextBuffer* b = m_buffer->gobj();
  // The whole text goes in at once; then every tag is applied once over each longest stretch
  // of characters that carries it. A piece of text remembers only where it ends and which set
  // of tags it carries: the sets are few and shared, however many runs and paragraphs there
  // are (two million of them made gigabytes when every piece held its own list).
  struct Piece {
    int end;  // character offset
    std::uint32_t tagSet;
  };
  std::vector<std::vector<GtkTextTag*>> tagSets;  // each sorted, for the walk below
  std::unordered_map<TagSetKey, std::uint32_t, TagSetKeyHash> setOf;
  std::string text;
  std::vector<Piece> pieces;
  int end = offset;
  std::optional<TagSetKey> lastKey;
  std::uint32_t lastSet = 0;
  auto add = [&](std::string_view piece, const TFontParams& font, TParaAlignment alignment, bool isBreak) {
    std::size_t chars = 1;
    if (isBreak)
      text += '\n';
    else
      chars = AppendInsertable(text, piece);
    if (chars == 0) return;
    end += static_cast<int>(chars);
    const TagSetKey key{&font, alignment};
    if (!lastKey || !(*lastKey == key)) {
      auto [found, added] = setOf.try_emplace(key, static_cast<std::uint32_t>(tagSets.size()));
      if (added) {
        std::vector<GtkTextTag*> tags = TagsFor(font);
        tags.push_back(Tag(TagKind::Alignment, alignment));
        std::sort(tags.begin(), tags.end());
        tagSets.push_back(std::move(tags));
      }
      lastKey = key;
      lastSet = found->second;
    }
    if (!pieces.empty() && pieces.back().tagSet == lastSet)
      pieces.back().end = end;
    else
      pieces.push_back(Piece{end, lastSet});
  };
  const std::size_t count = paragraphs.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Paragraph& paragraph = paragraphs[i];
    for (const TextRun& run : paragraph.Runs) add(run.Text, run.Font, paragraph.Alignment, false);
    if (i + 1 < count || !openEnd) add({}, paragraph.BreakFont, paragraph.Alignment, true);
  }
  setOf.clear();
  if (text.empty()) return;

  GtkTextIter at, to;
  gtk_text_buffer_get_iter_at_offset(b, &at, offset);
  gtk_text_buffer_insert(b, &at, text.data(), static_cast<gint>(text.size()));
  std::string().swap(text);
  // Text inserted inside a tagged stretch carries its tags all along: start clean.
  gtk_text_buffer_get_iter_at_offset(b, &at, offset);
  gtk_text_buffer_get_iter_at_offset(b, &to, end);
  GSList* inherited = gtk_text_iter_get_tags(&at);
  for (GSList* item = inherited; item; item = item->next)
    gtk_text_buffer_remove_tag(b, static_cast<GtkTextTag*>(item->data), &at, &to);
  g_slist_free(inherited);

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
  } detached{m_view.gobj(), tagAwayFromView ? b : nullptr, this};
  if (tagAwayFromView) {
    OfferPrimarySelection(true);  // what the view takes back as it lets the buffer go
    gtk_text_view_set_buffer(m_view.gobj(), nullptr);
  }

  // From the end of the text backwards: GtkTextBuffer finds a position by walking its line's
  // segments from the line's start, and in front of the position reached so far a line is
  // still one stretch of untagged text, so the walks stay short. Forwards they crossed every
  // toggle already made in the line, for every stretch.
  std::vector<std::pair<GtkTextTag*, int>> open;  // tag, offset where its stretch ends
  auto close = [&](std::size_t index, int from) {
    gtk_text_buffer_get_iter_at_offset(b, &at, from);
    gtk_text_buffer_get_iter_at_offset(b, &to, open[index].second);
    gtk_text_buffer_apply_tag(b, open[index].first, &at, &to);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(index));
  };
  for (std::size_t i = pieces.size(); i-- > 0;) {
    const std::vector<GtkTextTag*>& tags = tagSets[pieces[i].tagSet];
    const int pieceEnd = pieces[i].end;
    for (std::size_t k = open.size(); k-- > 0;)
      if (!std::binary_search(tags.begin(), tags.end(), open[k].first)) close(k, pieceEnd);
    for (GtkTextTag* tag : tags)
      if (std::none_of(open.begin(), open.end(), [tag](const auto& o) { return o.first == tag; }))
        open.emplace_back(tag, pieceEnd);
  }
  while (!open.empty()) close(open.size() - 1, offset);
}

RichText RichMemo::GetRichText() const {
  return RichText{LineParagraphs(0, LineCount(m_buffer->gobj()))};
}

std::vector<Paragraph> RichMemo::LineParagraphs(int firstLine, int count) const {
  GtkTextBuffer* b = m_buffer->gobj();
  std::vector<Paragraph> paragraphs;
  Paragraph paragraph;
  bool needAlignment = true;  // the paragraph's first character is still to come
  GtkTextIter at, end, next;
  gtk_text_buffer_get_iter_at_line(b, &at, firstLine);
  const bool toEnd = firstLine + count >= LineCount(b);
  if (toEnd)
    gtk_text_buffer_get_end_iter(b, &end);
  else
    gtk_text_buffer_get_iter_at_line(b, &end, firstLine + count);
  std::vector<GtkTextTag*> tags = TagsAt(at);
  for (bool first = true; gtk_text_iter_compare(&at, &end) < 0; first = false) {
    if (!first) ApplyToggles(at, tags);
    next = at;
    gtk_text_iter_forward_to_tag_toggle(&next, nullptr);
    if (gtk_text_iter_compare(&next, &end) > 0) next = end;
    const CharFormat format = FormatOf(tags);
    gchar* text = gtk_text_iter_get_text(&at, &next);
    for (const char* piece = text; *piece;) {
      if (needAlignment) {
        paragraph.Alignment = format.alignment.value_or(paLeft);
        needAlignment = false;
      }
      const char* newline = std::strchr(piece, '\n');
      const std::size_t length =
          newline ? static_cast<std::size_t>(newline - piece) : std::strlen(piece);
      if (length > 0) {
        if (!paragraph.Runs.empty() && paragraph.Runs.back().Font == format.font)
          paragraph.Runs.back().Text.append(piece, length);
        else
          paragraph.Runs.push_back(TextRun{std::string(piece, length), format.font});
      }
      if (!newline) break;
      paragraph.BreakFont = format.font;
      paragraphs.push_back(std::move(paragraph));
      paragraph = Paragraph{};
      needAlignment = true;
      piece = newline + 1;
    }
    g_free(text);
    at = next;
  }
  if (toEnd) {
    if (needAlignment) paragraph.Alignment = m_tailAlignment;
    paragraph.BreakFont = m_tailFont.value_or(m_defaultAttributes);
    paragraphs.push_back(std::move(paragraph));
  }
  return paragraphs;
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
    SetRichText(ReadRtf(rtf, m_defaultAttributes));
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
  m_tailAlignment = paLeft;
  m_tailFont.reset();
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
  if (HasLineSeparator(text, len)) {
    const std::string clean = OnlyNewlines(text, len);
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
  if (gtk_text_iter_is_end(at)) memo->m_tailFont.reset();
  memo->m_capturedAlignment = memo->LineAlignment(gtk_text_iter_get_line(at));
}

void RichMemo::OnInsertTextAfter(GtkTextBuffer* buffer, GtkTextIter* end, gchar* text, gint len,
                                 gpointer data) {
  auto* memo = static_cast<RichMemo*>(data);
  if (memo->m_internal > 0) return;
  GtkTextIter start = *end;
  gtk_text_iter_backward_chars(&start, static_cast<gint>(g_utf8_strlen(text, len)));
  // Inserted inside a tagged range, GtkTextBuffer gives the text the range's tags; start
  // clean, so that only tags the inserter applies itself (pasting does) count as its own.
  memo->RemoveAttributeTags(start, *end);
  for (GtkTextTag* tag : memo->m_alignmentTags)
    gtk_text_buffer_remove_tag(buffer, tag, &start, end);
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
        auto found = m_tagInfo.find(static_cast<GtkTextTag*>(item->data));
        if (found != m_tagInfo.end() && found->second.kind != TagKind::Alignment)
          inherited.push_back(found->first);
      }
      g_slist_free(tags);
      if (!inherited.empty()) {
        for (GtkTextIter at = start; gtk_text_iter_compare(&at, &end) < 0;) {
          GtkTextIter next = at;
          gtk_text_iter_forward_to_tag_toggle(&next, nullptr);
          if (gtk_text_iter_compare(&next, &end) > 0) next = end;
          if (!FormatAt(at).tagged)
            for (GtkTextTag* tag : inherited) gtk_text_buffer_apply_tag(b, tag, &at, &next);
          at = next;
        }
      }
    }

    const int firstLine = gtk_text_iter_get_line(&start);
    const int lastLine = gtk_text_iter_get_line(&end);
    AlignParagraphs(firstLine, firstLine, p.alignment);
    for (int line = firstLine + 1; line <= lastLine; ++line) {
      GtkTextIter lineStart;
      gtk_text_buffer_get_iter_at_line(b, &lineStart, line);
      const std::optional<TParaAlignment> own =
          gtk_text_iter_is_end(&lineStart) ? std::nullopt : FormatAt(lineStart).alignment;
      AlignParagraphs(line, line, own.value_or(p.alignment));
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
  memo->m_capturedAlignment = memo->LineAlignment(gtk_text_iter_get_line(&from));
  if (gtk_text_iter_is_end(&to)) memo->m_tailFont.reset();
}

void RichMemo::OnDeleteRangeAfter(GtkTextBuffer*, GtkTextIter* start, GtkTextIter*, gpointer data) {
  auto* memo = static_cast<RichMemo*>(data);
  if (memo->m_internal > 0) return;
  {
    InternalChange change(*memo);
    const int line = gtk_text_iter_get_line(start);
    memo->AlignParagraphs(line, line, memo->m_capturedAlignment);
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
// A step holds the whole lines it changed, before and after; the lines after them are the
// same both times, so undoing replaces the "after" lines by the "before" ones, whatever
// happened inside them (text, attributes, alignment, breaks).

RichMemo::LineSnapshot RichMemo::SnapshotOf(int firstLine, int count) const {
  LineSnapshot snapshot{LineParagraphs(firstLine, count), std::nullopt, paLeft};
  if (firstLine + count >= LineCount(m_buffer->gobj())) {
    snapshot.tailFont = m_tailFont;
    snapshot.tailAlignment = m_tailAlignment;
  }
  return snapshot;
}

void RichMemo::ReplaceLines(int firstLine, std::size_t count, bool toEnd,
                            const LineSnapshot& with) {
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
    m_tailFont = with.tailFont;
    m_tailAlignment = with.tailAlignment;
  }
}

RichMemo::Selection RichMemo::CurrentSelection() const {
  return {SelStart(), SelStart() + SelLength()};
}

void RichMemo::Select(Selection selection) {
  const GtkTextIter from = IterAt(selection.start);
  const GtkTextIter to = IterAt(selection.end);
  gtk_text_buffer_select_range(m_buffer->gobj(), &to, &from);
  m_view.scroll_mark_onscreen(m_buffer->get_insert());
}

RichMemo::UndoStep RichMemo::StartStep(int firstLine, int lastLine) const {
  UndoStep step;
  step.firstLine = firstLine;
  step.toEnd = lastLine + 1 >= LineCount(m_buffer->gobj());
  step.before = SnapshotOf(firstLine, lastLine - firstLine + 1);
  step.selectionBefore = CurrentSelection();
  return step;
}

void RichMemo::FinishStep(UndoStep step, int lineDelta) {
  const int count = static_cast<int>(step.before.paragraphs.size()) + lineDelta;
  step.after = SnapshotOf(step.firstLine, count);
  if (step.after == step.before) return;  // nothing to take back
  PushStep(std::move(step));
}

// Typing goes on where it stopped, within one paragraph, until a blank or a break; deleting
// goes on at the last deletion (backwards with Backspace, in place with Delete).
bool RichMemo::Continues(const UndoStep& last, const UndoStep& next) const {
  if (!m_extendLastStep || next.kind == StepKind::Other || next.kind != last.kind) return false;
  if (next.firstLine != last.firstLine || next.toEnd != last.toEnd ||
      last.after.paragraphs.size() != 1 || next.before.paragraphs.size() != 1)
    return false;
  if (next.kind == StepKind::Typing) return !last.wordEnded && next.editStart == last.editEnd;
  return next.editEnd == last.editStart || next.editStart == last.editStart;
}

void RichMemo::PushStep(UndoStep step) {
  for (const UndoStep& dropped : m_redo) m_historyBytes -= dropped.bytes;
  m_redo.clear();
  if (!m_undo.empty() && Continues(m_undo.back(), step)) {
    UndoStep& last = m_undo.back();
    m_historyBytes -= last.bytes;
    last.after = std::move(step.after);
    last.selectionAfter = step.selectionAfter;
    last.editStart = step.editStart;
    last.editEnd = step.editEnd;
    last.wordEnded = step.wordEnded;
    last.bytes = BytesOf(last.before.paragraphs) + BytesOf(last.after.paragraphs);
    m_historyBytes += last.bytes;
  } else {
    step.bytes = BytesOf(step.before.paragraphs) + BytesOf(step.after.paragraphs);
    m_historyBytes += step.bytes;
    m_undo.push_back(std::move(step));
  }
  m_extendLastStep = m_undo.back().kind != StepKind::Other;
  TrimHistory();
}

void RichMemo::TrimHistory() {
  while (!m_undo.empty() &&
         (m_undo.size() + m_redo.size() > m_undoStepsLimit || m_historyBytes > m_undoBytesLimit)) {
    m_historyBytes -= m_undo.front().bytes;
    m_undo.pop_front();
  }
  while (!m_redo.empty() &&
         (m_redo.size() > m_undoStepsLimit || m_historyBytes > m_undoBytesLimit)) {
    m_historyBytes -= m_redo.front().bytes;  // the farthest from the present
    m_redo.erase(m_redo.begin());
  }
  if (m_undo.empty()) m_extendLastStep = false;
}

void RichMemo::SetUndoLimits(std::size_t steps, std::size_t bytes) {
  m_undoStepsLimit = steps;
  m_undoBytesLimit = bytes;
  TrimHistory();
}

void RichMemo::ClearHistory() {
  m_undo.clear();
  m_redo.clear();
  m_historyBytes = 0;
  m_extendLastStep = false;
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
  UndoStep& step = r.step;
  if (firstLine < step.firstLine) {
    std::vector<Paragraph> above = LineParagraphs(firstLine, step.firstLine - firstLine);
    step.before.paragraphs.insert(step.before.paragraphs.begin(),
                                  std::make_move_iterator(above.begin()),
                                  std::make_move_iterator(above.end()));
    step.firstLine = firstLine;
  }
  const int currentLast = r.lastLine + lines - r.linesBefore;
  if (lastLine > currentLast) {
    const LineSnapshot below = SnapshotOf(currentLast + 1, lastLine - currentLast);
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
  UndoStep& step = r.step;
  const int lineDelta = LineCount(m_buffer->gobj()) - r.linesBefore;
  if (r.inserts == 1 && r.deletes == 0 && r.chars == 1 && r.atCaret) {
    step.kind = StepKind::Typing;
    step.wordEnded = g_unichar_isspace(r.typed);
  } else if (r.deletes == 1 && r.inserts == 0 && r.chars == 1 && lineDelta == 0) {
    step.kind = StepKind::Deleting;
  }
  step.selectionAfter = CurrentSelection();
  FinishStep(std::move(step), lineDelta);
}

void RichMemo::Undo() {
  if (m_undo.empty() || m_inUserAction) return;
  InternalChange change(*this);
  UndoStep step = std::move(m_undo.back());
  m_undo.pop_back();
  ReplaceLines(step.firstLine, step.after.paragraphs.size(), step.toEnd, step.before);
  Select(step.selectionBefore);
  m_redo.push_back(std::move(step));
  m_extendLastStep = false;
  SetModified(true);
}

void RichMemo::Redo() {
  if (m_redo.empty() || m_inUserAction) return;
  InternalChange change(*this);
  UndoStep step = std::move(m_redo.back());
  m_redo.pop_back();
  ReplaceLines(step.firstLine, step.before.paragraphs.size(), step.toEnd, step.after);
  Select(step.selectionAfter);
  m_undo.push_back(std::move(step));
  m_extendLastStep = false;
  SetModified(true);
}

// Typing moves the caret without setting it; anything that sets it (a click, the arrow keys,
// SetSelStart) makes the next typing a step of its own.
void RichMemo::OnMarkSet(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, gpointer data) {
  if (mark == gtk_text_buffer_get_insert(buffer))
    static_cast<RichMemo*>(data)->m_extendLastStep = false;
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
