/*
 * Measures paragraphs of styled text with Pango, and later paints or slices them by line. A
 * ParagraphLayout joins its runs into one text, lays it out whole or in overlapping pieces, and
 * stores line positions in pixels and line starts in bytes. The Pango layouts themselves sit in
 * one cache shared by all paragraphs, which drops the least recently used when its budget is
 * exceeded; painting builds a dropped one again from the same text range. Lines, pieces and runs
 * are all looked up by binary search, so their starts must stay in ascending order.
 */
#include "platform/report/textlayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <stdexcept>

namespace pattario::report {

namespace {

double FromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// One context for all report text: private font map, unhinted metrics, unrounded positions.
PangoContext* MeasureContext() {
  // Built on first use and then shared, so measuring and painting work from the same font map and
  // options.
  static const std::unique_ptr<PangoContext, GObjectUnref> context = [] {
    std::unique_ptr<PangoFontMap, GObjectUnref> fontMap(pango_cairo_font_map_new());
    std::unique_ptr<PangoContext, GObjectUnref> created(
        pango_font_map_create_context(fontMap.get()));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // Pango copies the options, so they can be destroyed right after.
    pango_cairo_context_set_font_options(created.get(), options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(created.get(), 96);
    pango_context_set_round_glyph_positions(created.get(), FALSE);
    return created;
  }();
  return context.get();
}

// Widens 8 bits to the 16 Pango expects: 255 * 257 = 65535, so full intensity stays full. Callers
// take red from the lowest byte, then green, then blue.
guint16 Channel(TColor color, int shift) {
  return static_cast<guint16>(((color >> shift) & 0xff) * 257);
}

// The range is in bytes of the layout's own text, end excluded. The list takes ownership of the
// attribute, so the caller must not free it.
void AddAttribute(PangoAttrList* list, PangoAttribute* attribute, std::size_t start,
                  std::size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

void AddRunAttributes(PangoAttrList* list, const TFontParams& run, const Font& font,
                      std::size_t start, std::size_t end) {
  AddAttribute(list, pango_attr_family_new(font.Name.c_str()), start, end);
  // An absolute size is in device units rather than points: a height of 16 pixels becomes 16 *
  // 1024 = 16384.
  AddAttribute(list, pango_attr_size_new_absolute(static_cast<int>(font.Height * PANGO_SCALE)),
               start, end);
  AddAttribute(list,
               pango_attr_weight_new(font.Style & fsBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL),
               start, end);
  AddAttribute(
      list, pango_attr_style_new(font.Style & fsItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL),
      start, end);
  if (font.Style & fsUnderline)
    AddAttribute(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
  AddAttribute(list,
               pango_attr_foreground_new(Channel(font.Color, 0), Channel(font.Color, 8),
                                         Channel(font.Color, 16)),
               start, end);
  if (run.HasBkClr)
    AddAttribute(list,
                 pango_attr_background_new(Channel(run.BkColor, 0), Channel(run.BkColor, 8),
                                           Channel(run.BkColor, 16)),
                 start, end);
}

// A run's record with the control's font filled in, sizes in whole points.
TFontParams ResolvedParams(const TFontParams& run, const Font& controlFont) {
  Font font = RunFont(run, controlFont);
  TFontParams params = run;
  params.Name = font.Name;
  params.Size = static_cast<std::int32_t>(std::lround(font.Height * kPointsPerPixel));
  params.Color = font.Color;
  params.Style = font.Style;
  return params;
}

}  // namespace

// A run with neither name nor size inherits the control's font: its styles are added to the
// control's, and black counts as no colour of its own. Once it has a name or a size, its colour
// and style replace the control's, even when black or plain. Under a bold control, an italic run
// comes out bold italic, but the same run with a size of 10 is italic only.
Font RunFont(const TFontParams& run, const Font& controlFont) {
  Font font = controlFont;
  if (run.Name.empty() && run.Size == 0) {
    font.Style = controlFont.Style | run.Style;
    if (run.Color != clBlack) font.Color = run.Color;
    return font;
  }
  if (!run.Name.empty()) font.Name = run.Name;
  if (run.Size > 0) font.Height = run.Size / kPointsPerPixel;
  font.Color = run.Color;
  font.Style = run.Style;
  return font;
}

FontDescriptionPtr NewFontDescription(const Font& font) {
  FontDescriptionPtr description(pango_font_description_new());
  pango_font_description_set_family(description.get(), font.Name.c_str());
  pango_font_description_set_absolute_size(description.get(), font.Height * PANGO_SCALE);
  pango_font_description_set_weight(description.get(),
                                    font.Style & fsBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description.get(),
                                   font.Style & fsItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

// Layouts kept for painting after measurement, most recently used first, within a budget that
// estimates their memory. A page's paragraphs were measured just before it is painted, so they
// are usually still here.
struct CachedLayout {
  std::unique_ptr<PangoLayout, GObjectUnref> Layout;
  std::size_t Cost = 0;
  // Points back to the owner's slot so that eviction can mark it empty. The slot must therefore
  // not move in memory while it is held.
  LayoutSlot* Slot = nullptr;
};

struct LayoutSlot {
  bool Held = false;
  // Meaningful only while Held is true; after eviction it points to an erased entry.
  std::list<CachedLayout>::iterator Entry;
};

namespace {

// Holds the layouts in a linked list because moving or erasing one entry leaves the iterators
// stored in the other slots valid.
class RecentLayouts {
 public:
  // Moves a hit to the front of the list. The pointer is borrowed: a later Keep or a smaller
  // budget may free the layout.
  PangoLayout* Find(LayoutSlot& slot) {
    if (!slot.Held) return nullptr;
    m_layouts.splice(m_layouts.begin(), m_layouts, slot.Entry);
    return slot.Entry->Layout.get();
  }

  PangoLayout* Keep(LayoutSlot& slot, std::unique_ptr<PangoLayout, GObjectUnref> layout,
                    std::size_t textBytes, std::size_t runs) {
    // A slot owns at most one entry; without this, the old one would stay in the list, still
    // pointing to a slot that now refers to another.
    Forget(slot);
    // For a piece of 2048 bytes and 128 runs this gives 1024 + 98304 + 131072 = 230400.
    std::size_t cost = kLayoutCost + kCostPerByte * textBytes + kCostPerRun * runs;
    m_layouts.push_front({std::move(layout), cost, &slot});
    slot.Held = true;
    slot.Entry = m_layouts.begin();
    m_cost += cost;
    Trim();
    return slot.Entry->Layout.get();
  }

  std::size_t SetBudget(std::size_t budget) {
    const std::size_t before = m_budget;
    m_budget = budget;
    Trim();
    return before;
  }
  std::uint64_t Evictions() const { return m_evictions; }

  void Forget(LayoutSlot& slot) {
    if (slot.Held) Drop(slot.Entry);
  }

 private:
  // Rough bytes of a Pango layout: its objects, glyphs per byte of text, attributes and items
  // per run. A page's worth of paragraphs fits many times over.
  static constexpr std::size_t kLayoutCost = 1024;
  static constexpr std::size_t kCostPerByte = 48;
  static constexpr std::size_t kCostPerRun = 1024;
  void Trim() {
    // The newest entry stays even when it alone exceeds the budget, because Keep returns its
    // pointer just after trimming.
    while (m_layouts.size() > 1 && m_cost > m_budget) {
      Drop(std::prev(m_layouts.end()));
      ++m_evictions;
    }
  }
  // Clears the slot and subtracts the cost before erasing, since both are read from the entry that
  // erase destroys. Erasing it releases the cache's reference to the Pango layout.
  void Drop(std::list<CachedLayout>::iterator entry) {
    entry->Slot->Held = false;
    m_cost -= entry->Cost;
    m_layouts.erase(entry);
  }

  std::list<CachedLayout> m_layouts;
  // Equals the sum of the Cost of the entries in the list; Keep and Drop must stay in step.
  std::size_t m_cost = 0;
  std::size_t m_budget = kDefaultLayoutBudget;
  std::uint64_t m_evictions = 0;
};

RecentLayouts& Recent() {
  static RecentLayouts recent;
  return recent;
}

}  // namespace

// Changes the shared budget for the lifetime of this object and remembers the one before. Nested
// objects must end in reverse order for the first budget to come back.
LayoutBudget::LayoutBudget(std::size_t bytes) : m_before(Recent().SetBudget(bytes)) {}

LayoutBudget::~LayoutBudget() { Recent().SetBudget(m_before); }

// Goes back to the earlier budget ahead of the destructor, evicting at once whatever no longer
// fits.
void LayoutBudget::Shrink() { Recent().SetBudget(m_before); }

std::uint64_t LayoutsEvicted() { return Recent().Evictions(); }

namespace {

// Lines that end this close to a piece's end may come out otherwise once the text goes on
// (shaping and word boundaries look at the next characters): the next piece lays them out.
constexpr std::size_t kPieceEndMargin = 32;

// A paragraph up to this long is laid out whole, as every normal one is; longer ones in pieces
// of about this many bytes and runs, small enough to keep Pango's squares small.
constexpr std::size_t kWholeParagraphBytes = 64 * 1024;
constexpr std::size_t kWholeParagraphRuns = 2048;
constexpr std::size_t kPieceBytes = 2 * 1024;
constexpr std::size_t kPieceRuns = 128;

// Steps back over UTF-8 continuation bytes (10xxxxxx) so that a cut never splits a character: in
// "è", bytes C3 A8, index 1 becomes 0. An index at the end of the text is returned unchanged.
std::size_t CharacterStart(const std::string& text, std::size_t index) {
  while (index > 0 && index < text.size() && (static_cast<unsigned char>(text[index]) & 0xc0) == 0x80)
    --index;
  return index;
}

// Moves at least one byte forward, then over continuation bytes, stopping at the end of the text.
std::size_t NextCharacter(const std::string& text, std::size_t index) {
  do ++index;
  while (index < text.size() && (static_cast<unsigned char>(text[index]) & 0xc0) == 0x80);
  return index;
}

double FromPangoOffset(std::int64_t units) { return static_cast<double>(units) / PANGO_SCALE; }

}  // namespace

ParagraphLayout::ParagraphLayout(Paragraph paragraph, const Font& controlFont, double width,
                                 bool ellipsize, LayoutPieces pieces)
    : m_source(std::move(paragraph)),
      m_controlFont(controlFont),
      m_wrapWidth(width),
      m_ellipsize(ellipsize) {
  // Measuring reads the joined text and the run starts, so they must be built first.
  IndexRuns();
  Measure(pieces);
}

// Restores a paragraph from stored measurements without running Pango; a layout is built only when
// lines are painted.
ParagraphLayout::ParagraphLayout(Paragraph paragraph, const Font& controlFont, double width,
                                 bool ellipsize, Measured measured)
    : m_source(std::move(paragraph)),
      m_controlFont(controlFont),
      m_wrapWidth(width),
      m_ellipsize(ellipsize),
      m_pieces(std::move(measured.Pieces)),
      m_lines(std::move(measured.Lines)),
      m_width(measured.Width) {
  IndexRuns();
  // Piece ranges are later used to take text out of the paragraph, so one that is reversed or runs
  // past the end is refused here.
  for (const Piece& piece : m_pieces)
    if (piece.TextStart > piece.TextEnd || piece.TextEnd > m_text.size() || piece.FirstLine < 0)
      throw std::runtime_error("pagina conservata illeggibile: parti del paragrafo fuori testo");
  // A paragraph without a list of pieces still needs one slot, for its whole text.
  m_layouts.resize(std::max<std::size_t>(m_pieces.size(), 1));
  m_height = m_lines.empty() ? 0 : m_lines.back().Bottom;
}

// Records where each run begins in the joined text. An empty run shares its start with the next
// one: "ab", "" and "cde" start at 0, 2 and 2.
void ParagraphLayout::IndexRuns() {
  std::size_t length = 0;
  for (const TextRun& run : m_source.Runs) length += run.Text.size();
  m_text.reserve(length);
  m_runStarts.reserve(m_source.Runs.size());
  for (const TextRun& run : m_source.Runs) {
    m_runStarts.push_back(m_text.size());
    m_text += run.Text;
  }
}

ParagraphLayout::~ParagraphLayout() {
  // The cache holds pointers to these slots, so its entries must go before the slots do.
  for (LayoutSlot& slot : m_layouts) Recent().Forget(slot);
}

// Lays out bytes [start, end) of the joined text as a text of its own. Runs are clipped to that
// range and their attributes shifted by start, because Pango counts from the beginning of the
// layout's text.
std::unique_ptr<PangoLayout, GObjectUnref> ParagraphLayout::NewLayout(std::size_t start,
                                                                      std::size_t end) const {
  std::unique_ptr<PangoLayout, GObjectUnref> created(pango_layout_new(MeasureContext()));
  PangoLayout* layout = created.get();
  PangoAttrList* attributes = pango_attr_list_new();
  std::size_t run = static_cast<std::size_t>(
      std::upper_bound(m_runStarts.begin(), m_runStarts.end(), start) - m_runStarts.begin());
  // Begins at the last run that starts at or before start: with runs at 0, 10 and 20 and a start
  // of 15, that is the run at 10.
  for (run = run > 0 ? run - 1 : 0; run < m_source.Runs.size() && m_runStarts[run] < end; ++run) {
    std::size_t runStart = std::max(m_runStarts[run], start);
    std::size_t runEnd = std::min(m_runStarts[run] + m_source.Runs[run].Text.size(), end);
    if (runEnd > runStart)
      AddRunAttributes(attributes, m_source.Runs[run].Font,
                       RunFont(m_source.Runs[run].Font, m_controlFont), runStart - start,
                       runEnd - start);
  }
  // An empty paragraph is one line high in the font of its break.
  Font layoutFont = m_text.empty() ? RunFont(m_source.BreakFont, m_controlFont) : m_controlFont;
  FontDescriptionPtr description = NewFontDescription(layoutFont);
  pango_layout_set_font_description(layout, description.get());
  pango_layout_set_text(layout, m_text.data() + start, static_cast<int>(end - start));
  pango_layout_set_attributes(layout, attributes);
  // The layout holds its own reference to the list, so only the local one is dropped.
  pango_attr_list_unref(attributes);
  // With no width, lines end only at the breaks in the text. With one, wrapping is by word, and by
  // character for a word wider than the line.
  if (m_wrapWidth > 0) {
    pango_layout_set_width(layout, static_cast<int>(m_wrapWidth * PANGO_SCALE));
    if (m_ellipsize)
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    else
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  switch (m_source.Alignment) {
    case paLeft:
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      break;
    case paRight:
      pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
      break;
    case paCenter:
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      break;
    case paJustify:
      pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
      pango_layout_set_justify(layout, TRUE);
      break;
  }
  return created;
}

// Lays out one piece after another, keeping only lines that more text cannot change. The lines
// held back at a piece's end are laid out again at the start of the next, so pieces overlap in
// text but not in lines.
void ParagraphLayout::Measure(LayoutPieces pieces) {
  const std::size_t length = m_text.size();
  const std::size_t runCount = m_source.Runs.size();
  bool whole = pieces == LayoutPieces::Never ||
               (pieces == LayoutPieces::WhenLong && length <= kWholeParagraphBytes &&
                runCount <= kWholeParagraphRuns);
  // Only wrapped text is cut into pieces: a single line needs the whole text.
  if (m_wrapWidth <= 0 || m_ellipsize) whole = true;
  std::size_t start = 0;
  std::int64_t pieceTop = 0;  // in Pango units: a long paragraph is taller than an int holds
  while (true) {
    std::size_t wantBytes = whole ? length : kPieceBytes;
    std::size_t wantRuns = whole ? runCount : kPieceRuns;
    std::size_t firstRun = static_cast<std::size_t>(
        std::upper_bound(m_runStarts.begin(), m_runStarts.end(), start) - m_runStarts.begin());
    firstRun = firstRun > 0 ? firstRun - 1 : 0;
    std::size_t end = length;
    std::unique_ptr<PangoLayout, GObjectUnref> layout;
    std::vector<LineMetrics> lines;
    std::size_t next = length;  // where the next piece starts
    int nextTop = 0;
    while (true) {
      // The limits on bytes and on runs both apply, and the nearer one ends the piece. The
      // comparison with what is left of the text keeps the end within it.
      end = wantBytes >= length - start ? length : start + wantBytes;
      if (wantRuns < runCount - firstRun) end = std::min(end, m_runStarts[firstRun + wantRuns]);
      if (end < length) end = CharacterStart(m_text, end);
      // Stepping back to a character start can undo all progress when a run begins inside a
      // character; taking one whole character keeps the piece from being empty.
      if (end <= start && start < length) end = NextCharacter(m_text, start);
      layout = NewLayout(start, end);
      const bool lastPiece = end == length;
      lines.clear();
      PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
      do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        int top = 0;
        int bottom = 0;
        pango_layout_iter_get_line_yrange(iter, &top, &bottom);
        std::size_t lineStart = start + static_cast<std::size_t>(line->start_index);
        // The last line of a piece was ended by the cut, not by wrapping, so it is not kept. Nor
        // is a line too near the cut: with an end of 2048, a line ending at 2016 stays and one
        // ending at 2017 goes to the next piece.
        if (!lastPiece && (pango_layout_iter_at_last_line(iter) ||
                           lineStart + static_cast<std::size_t>(line->length) + kPieceEndMargin >
                               end)) {
          next = lineStart;
          nextTop = top;
          break;
        }
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        lines.push_back({FromPangoOffset(pieceTop + top), FromPangoOffset(pieceTop + bottom),
                         FromPangoOffset(pieceTop + pango_layout_iter_get_baseline(iter)),
                         FromPango(logical.x), static_cast<int>(lineStart), line->length});
        m_width = std::max(m_width, FromPango(logical.width));
      } while (pango_layout_iter_next_line(iter));
      pango_layout_iter_free(iter);
      // When no line could be kept, the limits double, from 2048 bytes to 4096 and so on, until a
      // line is complete or the piece reaches the end of the text.
      if (!lines.empty() || lastPiece) break;
      // Not one whole line in the piece yet.
      wantBytes *= 2;
      wantRuns *= 2;
    }
    // A paragraph of one piece (the common case) keeps no list of pieces.
    if (start > 0 || end < length) m_pieces.push_back({start, end, static_cast<int>(m_lines.size())});
    // Must follow the recording of the piece, whose FirstLine is the number of lines before this
    // insertion.
    m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    if (end == length) {
      // The slots the cache points to are made once; the last layout is kept.
      m_layouts.resize(std::max<std::size_t>(m_pieces.size(), 1));
      Recent().Keep(m_layouts.back(), std::move(layout), end - start, RunsIn(start, end));
      break;
    }
    // If the first line held back starts at byte 1950 with its top at 40960 units, the next piece
    // starts at 1950, 40 pixels further down.
    start = next;
    pieceTop += nextTop;
  }
  m_height = m_lines.empty() ? 0 : m_lines.back().Bottom;
}

// Counts the runs that touch [start, end), for the cache's cost estimate: with runs at 0, 10 and
// 20, the range 5 to 15 gives (2 - 1) + 1 = 2.
std::size_t ParagraphLayout::RunsIn(std::size_t start, std::size_t end) const {
  return static_cast<std::size_t>(
      std::lower_bound(m_runStarts.begin(), m_runStarts.end(), end) -
      std::upper_bound(m_runStarts.begin(), m_runStarts.end(), start)) + 1;
}

// Rebuilds an evicted layout over exactly the range it was measured on, including the text past
// its last kept line, so that its lines match the stored ones. The pointer is borrowed from the
// cache and may not outlive the next call.
PangoLayout* ParagraphLayout::PieceLayout(std::size_t piece) const {
  LayoutSlot& slot = m_layouts[piece];
  if (PangoLayout* kept = Recent().Find(slot)) return kept;
  const Piece range = m_pieces.empty() ? Piece{0, m_text.size(), 0} : m_pieces[piece];
  return Recent().Keep(slot, NewLayout(range.TextStart, range.TextEnd),
                       range.TextEnd - range.TextStart, RunsIn(range.TextStart, range.TextEnd));
}

// Here y is where the top of the whole paragraph would be, not that of line first, since stored
// baselines count from the paragraph's top. A range beyond the lines is clipped.
void ParagraphLayout::PaintLines(cairo_t* cr, double x, double y, int first, int count) const {
  cairo_set_source_rgb(cr, 0, 0, 0);
  int end = std::min(first + count, static_cast<int>(m_lines.size()));
  int i = std::max(first, 0);
  while (i < end) {
    std::size_t piece = 0;
    int pieceFirst = 0;
    int pieceEnd = static_cast<int>(m_lines.size());
    if (!m_pieces.empty()) {
      auto after = std::upper_bound(
          m_pieces.begin(), m_pieces.end(), i,
          [](int line, const Piece& candidate) { return line < candidate.FirstLine; });
      piece = static_cast<std::size_t>(after - m_pieces.begin()) - 1;
      pieceFirst = m_pieces[piece].FirstLine;
      if (after != m_pieces.end()) pieceEnd = after->FirstLine;
    }
    PangoLayout* layout = PieceLayout(piece);
    GSList* node = g_slist_nth(pango_layout_get_lines_readonly(layout),
                               static_cast<guint>(i - pieceFirst));
    // Stops at pieceEnd because the layout also contains the lines held back at its end, which the
    // next piece paints.
    for (; i < std::min(end, pieceEnd) && node; ++i, node = node->next) {
      // Pango draws a single line from the given point without applying alignment, so the stored X
      // supplies the offset.
      cairo_move_to(cr, x + m_lines[i].X, y + m_lines[i].Baseline);
      pango_cairo_show_layout_line(cr, static_cast<PangoLayoutLine*>(node->data));
    }
  }
}

// Returns the given lines as a paragraph of its own, with fonts already resolved against the
// control's. A range that is empty or outside the lines gives a paragraph with the alignment and
// no runs.
Paragraph ParagraphLayout::Slice(int first, int count) const {
  Paragraph slice;
  slice.Alignment = m_source.Alignment;
  if (count <= 0 || first < 0 || first + count > static_cast<int>(m_lines.size())) return slice;
  std::size_t from = static_cast<std::size_t>(m_lines[first].Start);
  const LineMetrics& last = m_lines[first + count - 1];
  std::size_t to = static_cast<std::size_t>(last.Start + last.Length);
  // A slice that ends the paragraph keeps what follows its last line (a trailing line break).
  if (first + count == static_cast<int>(m_lines.size())) to = m_text.size();
  const auto& runs = m_source.Runs;
  auto runEnd = [&](std::size_t run) { return m_runStarts[run] + runs[run].Text.size(); };
  // Runs that end before the slice have nothing in it; run ends ascend.
  std::size_t low = 0;
  std::size_t high = runs.size();
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    // Strictly less, so that a run ending exactly at from is still looked at: an empty run there
    // belongs to the slice.
    if (runEnd(middle) < from)
      low = middle + 1;
    else
      high = middle;
  }
  for (std::size_t run = low; run < runs.size() && m_runStarts[run] <= to; ++run) {
    std::size_t runStart = m_runStarts[run];
    std::size_t start = std::max(runStart, from);
    std::size_t end = std::min(runEnd(run), to);
    // Skips runs with no text inside the slice, but keeps a run that was empty from the start.
    // With runs "ab", "" and "cd" and a slice from 2 to 4, the first is skipped and the other two
    // are kept.
    if (start >= end && !(runs[run].Text.empty() && runStart >= from)) continue;
    TextRun piece;
    piece.Text = runs[run].Text.substr(start - runStart, end > start ? end - start : 0);
    piece.Font = ResolvedParams(runs[run].Font, m_controlFont);
    slice.Runs.push_back(std::move(piece));
  }
  slice.BreakFont = ResolvedParams(m_source.BreakFont, m_controlFont);
  return slice;
}

}  // namespace pattario::report
