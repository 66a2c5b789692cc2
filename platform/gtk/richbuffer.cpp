/*
 * Translates between paragraphs of formatted runs and a GtkTextBuffer, where a character's format
 * is the set of text tags on it. Tag makes one tag for each attribute value and remembers its
 * meaning, so that FormatOf can turn tags back into a font record. Writing takes two steps:
 * InsertText puts in bare text and answers which stretch needs which tags, then ApplyTags sets
 * them while those offsets still hold. LineParagraphs reads the other way, from one tag change to
 * the next. The end of the buffer has no character to carry a tag, so TailAlignment and TailFont
 * stand in for it.
 */
#include "platform/gtk/richbuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace pattario {

namespace {

// Sizes beyond this are kept in the record but drawn at this size.
constexpr int kLargestDrawnSize = 1638;

// Appends a run's text for the buffer: valid UTF-8 without NUL characters, and without line
// breaks (a run holds none; a stray "\n", "\r" or U+2029 becomes a blank). Answers the
// characters appended. Text that needs no repair (nearly all) is appended as it is, without
// a copy of its own.
std::size_t AppendInsertable(std::string& out, std::string_view text) {
  // The byte E2 begins U+2029 but also common characters such as the euro sign; text holding one
  // takes the slower path below, where anything but U+2029 comes through unchanged.
  const auto clean = [](std::string_view piece) {
    for (const char c : piece)
      if (c == '\0' || c == '\n' || c == '\r' || c == '\xE2') return false;
    return g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr) != FALSE;
  };
  if (clean(text)) {
    out.append(text);
    // Counts characters, not bytes, because buffer offsets do: an accented letter may be two bytes
    // but moves the offset by one.
    return static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
  }
  std::string repaired(text);
  // NUL characters go first, since the validation with a given length takes them as errors.
  std::erase(repaired, '\0');
  if (!g_utf8_validate(repaired.data(), static_cast<gssize>(repaired.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(repaired.data(), static_cast<gssize>(repaired.size()));
    repaired = valid;
    g_free(valid);
  }
  // U+2029 is three bytes and shrinks to one blank, so the text gets shorter while the loop runs
  // and its size is asked again on each turn. A "\r\n" becomes two blanks.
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
  // Points at a font inside the paragraphs being inserted, so a key must not outlive them;
  // equality looks at the contents, not the address.
  const TFontParams* font;
  TParaAlignment alignment;
  bool operator==(const TagSetKey& other) const {
    return alignment == other.alignment && *font == *other.font;
  }
};

// A field mixed in here must also count in the comparison of TFontParams, or equal keys could land
// in different buckets. A field left out would just cost more collisions.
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

// Red sits in the lowest byte and blue in the third. Multiplying by 257 spreads 0..255 over the
// full 0..65535: 128 becomes 32896 and 255 becomes 65535.
GdkColor GdkColorOf(TColor color) {
  GdkColor c{};
  c.red = static_cast<guint16>((color & 0xFF) * 257);
  c.green = static_cast<guint16>(((color >> 8) & 0xFF) * 257);
  c.blue = static_cast<guint16>(((color >> 16) & 0xFF) * 257);
  return c;
}

// GTK counts the empty line after a final break too: "a\n" has 2 lines and an empty buffer has 1.
int LineCount(GtkTextBuffer* buffer) { return gtk_text_buffer_get_line_count(buffer); }

// The tags covering the character after the position, in ascending priority. The list is ours to
// free, the tags in it are not.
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
  // The tags that end here are taken out before those that begin here are added; the list passed
  // in must hold the tags in force just before this position.
  GSList* off = gtk_text_iter_get_toggled_tags(&at, FALSE);
  for (GSList* item = off; item; item = item->next) std::erase(tags, static_cast<GtkTextTag*>(item->data));
  g_slist_free(off);
  GSList* on = gtk_text_iter_get_toggled_tags(&at, TRUE);
  for (GSList* item = on; item; item = item->next) {
    auto* tag = static_cast<GtkTextTag*>(item->data);
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  g_slist_free(on);
  // Restores the priority order that gtk_text_iter_get_tags gives, because FormatOf lets a later
  // tag override an earlier one of the same kind.
  std::stable_sort(tags.begin(), tags.end(), [](GtkTextTag* a, GtkTextTag* b) {
    return gtk_text_tag_get_priority(a) < gtk_text_tag_get_priority(b);
  });
}

}  // namespace

RichBuffer::RichBuffer(GtkTextBuffer* buffer) : m_buffer(buffer) {}

// Looks for the paragraph ends GTK recognises besides "\n": a carriage return, alone or before
// "\n", and U+2029, whose bytes are E2 80 A9.
bool RichBuffer::HasLineSeparator(const char* text, int len) {
  if (std::memchr(text, '\r', len)) return true;
  for (int i = 0; i + 2 < len; ++i)
    if (text[i] == '\xE2' && text[i + 1] == '\x80' && text[i + 2] == '\xA9') return true;
  return false;
}

// Each separator becomes one "\n", a "\r\n" pair included: "a\r\nb\rc" gives "a\nb\nc". The result
// is never longer than the input, so the reserved room is enough.
std::string RichBuffer::OnlyNewlines(const char* text, int len) {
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

// ---- Tags -------------------------------------------------------------------------------

GtkTextTag* RichBuffer::Tag(TagKind kind, std::int64_t value, const std::string& name) {
  // The name comes last in the key, since it may hold a colon itself; the two numbers before it
  // cannot. Equal attributes get the same tag, however many runs use them.
  std::string key =
      std::to_string(static_cast<int>(kind)) + ':' + std::to_string(value) + ':' + name;
  if (auto found = m_tagsByKey.find(key); found != m_tagsByKey.end()) return found->second;

  GtkTextTag* tag = gtk_text_tag_new(nullptr);
  switch (kind) {
    case TagKind::Family:
      // An empty name sets no property, but the tag is still made: it marks the text as formatted
      // and lets the empty name be read back.
      if (!name.empty()) g_object_set(tag, "family", name.c_str(), nullptr);
      break;
    case TagKind::Size:
      // The cap touches the drawing alone. A size of 2000 is drawn at 1638, while the tag's record
      // below keeps 2000 for FormatOf; a size of zero or less is recorded without changing the
      // look.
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
      // Indexed by the alignment's number; a number beyond paJustify is drawn as left.
      static constexpr GtkJustification kJustification[] = {GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT,
                                                            GTK_JUSTIFY_CENTER, GTK_JUSTIFY_FILL};
      g_object_set(tag, "justification",
                   kJustification[value <= paJustify ? value : std::int64_t{paLeft}], nullptr);
      break;
    }
  }
  // A tag must be in the buffer's table before it can be applied. The maps below keep bare
  // pointers, which hold good as long as the table keeps the tag.
  gtk_text_tag_table_add(gtk_text_buffer_get_tag_table(m_buffer), tag);
  g_object_unref(tag);  // the table keeps it
  m_tagsByKey.emplace(std::move(key), tag);
  // The way back from a tag to its meaning. The two lists filled next let attributes be cleared
  // without touching alignment, and the reverse.
  m_tagInfo.emplace(tag, TagInfo{kind, name, value});
  (kind == TagKind::Alignment ? m_alignmentTags : m_attributeTags).push_back(tag);
  return tag;
}

std::vector<GtkTextTag*> RichBuffer::TagsFor(const TFontParams& p) {
  // Family and size are put on all formatted text, even when empty or zero: the family tag is how
  // FormatOf knows that the text has a format of its own.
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
  // The rise depends on the font size, so raised text at 12 and at 18 points needs two different
  // tags. A run without a size borrows the default one.
  if (p.VScriptPos != TVScriptPos::vpNormal)
    tags.push_back(Tag(TagKind::VScript, static_cast<int>(p.VScriptPos),
                       std::to_string(p.Size > 0 ? p.Size : DefaultAttributes.Size)));
  return tags;
}

// Starts from an empty record and lets each tag fill in its field. Attributes that TagsFor leaves
// untagged, such as colour 0, keep the record's initial value.
RichBuffer::CharFormat RichBuffer::FormatOf(const std::vector<GtkTextTag*>& tags) const {
  CharFormat format;
  for (GtkTextTag* tag : tags) {
    auto found = m_tagInfo.find(tag);
    // Tags that Tag did not make say nothing about the font or the alignment and are passed over.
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
  // Text without a family tag takes the default font as a whole, dropping whatever other tags set;
  // its alignment is kept.
  if (!format.tagged) format.font = DefaultAttributes;
  return format;
}

RichBuffer::CharFormat RichBuffer::FormatAt(const GtkTextIter& iter) const { return FormatOf(TagsAt(iter)); }

// Goes through all attribute tags made so far, in the range or not, since removing an absent tag
// does no harm. The cost grows with the number of different attributes in use.
void RichBuffer::RemoveAttributeTags(const GtkTextIter& start, const GtkTextIter& end) {
  for (GtkTextTag* tag : m_attributeTags)
    gtk_text_buffer_remove_tag(m_buffer, tag, &start, &end);
}


void RichBuffer::RemoveAlignmentTags(const GtkTextIter& start, const GtkTextIter& end) {
  for (GtkTextTag* tag : m_alignmentTags) gtk_text_buffer_remove_tag(m_buffer, tag, &start, &end);
}

// False for alignment tags and also for tags that Tag did not make.
bool RichBuffer::IsAttributeTag(GtkTextTag* tag) const {
  auto found = m_tagInfo.find(tag);
  return found != m_tagInfo.end() && found->second.kind != TagKind::Alignment;
}

// ---- Paragraph alignment ------------------------------------------------------------------

TParaAlignment RichBuffer::LineAlignment(int line) const {
  GtkTextIter start;
  gtk_text_buffer_get_iter_at_line(m_buffer, &start, line);
  // A line that begins at the very end of the buffer is empty and has no character to carry a tag.
  if (gtk_text_iter_is_end(&start)) return TailAlignment;
  return FormatAt(start).alignment.value_or(paLeft);
}

// Both lines are included. The range takes in the last line's break, so that an empty paragraph in
// the middle still has a character to hold its alignment.
void RichBuffer::AlignParagraphs(int firstLine, int lastLine, TParaAlignment alignment) {
  GtkTextBuffer* b = m_buffer;
  GtkTextIter start, end;
  gtk_text_buffer_get_iter_at_line(b, &start, firstLine);
  if (lastLine + 1 < LineCount(b))
    gtk_text_buffer_get_iter_at_line(b, &end, lastLine + 1);
  else
    gtk_text_buffer_get_end_iter(b, &end);
  // The old alignment goes before the new one is set; with two on a character, the tags' priority
  // would decide instead of the latest choice.
  for (GtkTextTag* tag : m_alignmentTags) gtk_text_buffer_remove_tag(b, tag, &start, &end);
  gtk_text_buffer_apply_tag(b, Tag(TagKind::Alignment, alignment), &start, &end);
  // When the range reaches an empty last line, the tag has nothing there to sit on, so the
  // alignment is kept aside for LineAlignment and LineParagraphs.
  if (lastLine + 1 >= LineCount(b) && gtk_text_iter_starts_line(&end)) TailAlignment = alignment;
}

// ---- Paragraphs ---------------------------------------------------------------------------

RichBuffer::InsertedText RichBuffer::InsertText(int offset, const std::vector<Paragraph>& paragraphs,
                                                bool openEnd) {
  // The offset is in characters. The answer must reach ApplyTags before the text changes again,
  // because its pieces are plain offsets. With openEnd the last paragraph goes in without its
  // break and joins whatever follows.
  GtkTextBuffer* b = m_buffer;
  // The whole text goes in at once; then every tag is applied once over each longest stretch
  // of characters that carries it. A piece of text remembers only where it ends and which set
  // of tags it carries: the sets are few and shared, however many runs and paragraphs there
  // are (two million of them made gigabytes when every piece held its own list).
  InsertedText inserted;
  inserted.offset = offset;
  std::vector<std::vector<GtkTextTag*>>& tagSets = inserted.tagSets;
  std::unordered_map<TagSetKey, std::uint32_t, TagSetKeyHash> setOf;
  std::string text;
  std::vector<InsertedText::Piece>& pieces = inserted.pieces;
  int end = offset;
  std::optional<TagSetKey> lastKey;
  std::uint32_t lastSet = 0;
  auto add = [&](std::string_view piece, const TFontParams& font, TParaAlignment alignment, bool isBreak) {
    std::size_t chars = 1;
    if (isBreak)
      text += '\n';
    else
      chars = AppendInsertable(text, piece);
    // A run that is empty, or held nothing but NULs, leaves no piece behind.
    if (chars == 0) return;
    end += static_cast<int>(chars);
    const TagSetKey key{&font, alignment};
    // Neighbouring runs often share a format; comparing with the last key first saves a search in
    // the map.
    if (!lastKey || !(*lastKey == key)) {
      auto [found, added] = setOf.try_emplace(key, static_cast<std::uint32_t>(tagSets.size()));
      if (added) {
        std::vector<GtkTextTag*> tags = TagsFor(font);
        tags.push_back(Tag(TagKind::Alignment, alignment));
        // Sorted by address, because ApplyTags looks tags up with a binary search.
        std::sort(tags.begin(), tags.end());
        tagSets.push_back(std::move(tags));
      }
      lastKey = key;
      lastSet = found->second;
    }
    // Text with the same tag set lengthens the last piece. From offset 10, "abc" and "de" in one
    // font and a break in another give two pieces, ending at 15 and 16.
    if (!pieces.empty() && pieces.back().tagSet == lastSet)
      pieces.back().end = end;
    else
      pieces.push_back(InsertedText::Piece{end, lastSet});
  };
  const std::size_t count = paragraphs.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Paragraph& paragraph = paragraphs[i];
    for (const TextRun& run : paragraph.Runs) add(run.Text, run.Font, paragraph.Alignment, false);
    if (i + 1 < count || !openEnd) add({}, paragraph.BreakFont, paragraph.Alignment, true);
  }
  setOf.clear();
  // With nothing to insert there are no pieces, and ApplyTags does nothing with such an answer.
  if (text.empty()) {
    pieces.clear();
    return inserted;
  }

  GtkTextIter at, to;
  gtk_text_buffer_get_iter_at_offset(b, &at, offset);
  gtk_text_buffer_insert(b, &at, text.data(), static_cast<gint>(text.size()));
  // The buffer has its own copy now; the swap frees this one at once, where clear() would keep the
  // memory.
  std::string().swap(text);
  // Text inserted inside a tagged stretch carries its tags all along: start clean.
  gtk_text_buffer_get_iter_at_offset(b, &at, offset);
  // Inserting makes earlier iterators invalid, so both ends are fetched again by offset.
  gtk_text_buffer_get_iter_at_offset(b, &to, end);
  GSList* inherited = gtk_text_iter_get_tags(&at);
  for (GSList* item = inherited; item; item = item->next)
    gtk_text_buffer_remove_tag(b, static_cast<GtkTextTag*>(item->data), &at, &to);
  g_slist_free(inherited);
  inserted.end = end;
  return inserted;
}

// Walks the pieces from last to first, keeping in "open" the tags whose stretch reaches the
// present piece. With offset 0, a piece ending at 5 with tags A and B and one ending at 9 with A
// alone, A opens at 9 and B at 5; both close at 0, so A is applied once over 0..9 and B once over
// 0..5.
void RichBuffer::ApplyTags(const InsertedText& inserted) {
  GtkTextBuffer* b = m_buffer;
  GtkTextIter at, to;
  const std::vector<InsertedText::Piece>& pieces = inserted.pieces;
  const std::vector<std::vector<GtkTextTag*>>& tagSets = inserted.tagSets;
  const int offset = inserted.offset;
  // From the end of the text backwards: GtkTextBuffer finds a position by walking its line's
  // segments from the line's start, and in front of the position reached so far a line is
  // still one stretch of untagged text, so the walks stay short. Forwards they crossed every
  // toggle already made in the line, for every stretch.
  std::vector<std::pair<GtkTextTag*, int>> open;  // tag, offset where its stretch ends
  // The stretch runs from the given offset, where the piece without this tag ends, to the end
  // noted when it was opened.
  auto close = [&](std::size_t index, int from) {
    gtk_text_buffer_get_iter_at_offset(b, &at, from);
    gtk_text_buffer_get_iter_at_offset(b, &to, open[index].second);
    gtk_text_buffer_apply_tag(b, open[index].first, &at, &to);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(index));
  };
  for (std::size_t i = pieces.size(); i-- > 0;) {
    const std::vector<GtkTextTag*>& tags = tagSets[pieces[i].tagSet];
    const int pieceEnd = pieces[i].end;
    // Counts downwards because close removes the entry it is given; going up would skip the one
    // that moves into its place.
    for (std::size_t k = open.size(); k-- > 0;)
      if (!std::binary_search(tags.begin(), tags.end(), open[k].first)) close(k, pieceEnd);
    for (GtkTextTag* tag : tags)
      if (std::none_of(open.begin(), open.end(), [tag](const auto& o) { return o.first == tag; }))
        open.emplace_back(tag, pieceEnd);
  }
  while (!open.empty()) close(open.size() - 1, offset);
}


std::vector<Paragraph> RichBuffer::LineParagraphs(int firstLine, int count) const {
  GtkTextBuffer* b = m_buffer;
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
  // The full list of tags is asked for once; from here on ApplyToggles keeps it up to date.
  std::vector<GtkTextTag*> tags = TagsAt(at);
  for (bool first = true; gtk_text_iter_compare(&at, &end) < 0; first = false) {
    if (!first) ApplyToggles(at, tags);
    next = at;
    // Moves to the next tag change beyond this position, or to the buffer's end when there is
    // none, so each turn makes progress. The stretch is then cut at the end of the lines asked
    // for.
    gtk_text_iter_forward_to_tag_toggle(&next, nullptr);
    if (gtk_text_iter_compare(&next, &end) > 0) next = end;
    const CharFormat format = FormatOf(tags);
    gchar* text = gtk_text_iter_get_text(&at, &next);
    // One stretch of equal tags may span several lines, so it is split at its breaks here.
    for (const char* piece = text; *piece;) {
      if (needAlignment) {
        // The first character decides for the whole paragraph, a bare break included, just as in
        // LineAlignment.
        paragraph.Alignment = format.alignment.value_or(paLeft);
        needAlignment = false;
      }
      const char* newline = std::strchr(piece, '\n');
      const std::size_t length =
          newline ? static_cast<std::size_t>(newline - piece) : std::strlen(piece);
      if (length > 0) {
        // A tag change need not change the font, as with a foreign tag; such neighbours are joined
        // into one run.
        if (!paragraph.Runs.empty() && paragraph.Runs.back().Font == format.font)
          paragraph.Runs.back().Text.append(piece, length);
        else
          paragraph.Runs.push_back(TextRun{std::string(piece, length), format.font});
      }
      if (!newline) break;
      // The break is a character with tags of its own, and its font is kept apart from the runs.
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
    // Still waiting for a first character means the last line is empty, so its alignment comes
    // from the one kept aside; "ab\n" ends in such a paragraph.
    if (needAlignment) paragraph.Alignment = TailAlignment;
    paragraph.BreakFont = TailFont.value_or(DefaultAttributes);
    paragraphs.push_back(std::move(paragraph));
  }
  return paragraphs;
}

}  // namespace pattario
