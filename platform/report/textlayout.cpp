#include "platform/report/textlayout.h"

#include <algorithm>
#include <cmath>

namespace pattario::report {

namespace {

double FromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// One context for all report text: private font map, unhinted metrics, unrounded positions.
PangoContext* MeasureContext() {
  static const std::unique_ptr<PangoContext, GObjectUnref> context = [] {
    std::unique_ptr<PangoFontMap, GObjectUnref> fontMap(pango_cairo_font_map_new());
    std::unique_ptr<PangoContext, GObjectUnref> created(
        pango_font_map_create_context(fontMap.get()));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(created.get(), options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(created.get(), 96);
    pango_context_set_round_glyph_positions(created.get(), FALSE);
    return created;
  }();
  return context.get();
}

guint16 Channel(TColor color, int shift) {
  return static_cast<guint16>(((color >> shift) & 0xff) * 257);
}

void AddAttribute(PangoAttrList* list, PangoAttribute* attribute, std::size_t start,
                  std::size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

void AddRunAttributes(PangoAttrList* list, const TFontParams& run, const Font& font,
                      std::size_t start, std::size_t end) {
  AddAttribute(list, pango_attr_family_new(font.Name.c_str()), start, end);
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

ParagraphLayout::ParagraphLayout(const Paragraph& paragraph, const Font& controlFont, double width,
                                 bool ellipsize)
    : m_source(paragraph),
      m_controlFont(controlFont),
      m_layout(pango_layout_new(MeasureContext())) {
  PangoLayout* layout = m_layout.get();
  PangoAttrList* attributes = pango_attr_list_new();
  for (const TextRun& run : m_source.Runs) {
    std::size_t start = m_text.size();
    m_text += run.Text;
    if (m_text.size() > start)
      AddRunAttributes(attributes, run.Font, RunFont(run.Font, controlFont), start, m_text.size());
  }
  // An empty paragraph is one line high in the font of its break.
  Font layoutFont = m_text.empty() ? RunFont(m_source.BreakFont, controlFont) : controlFont;
  FontDescriptionPtr description = NewFontDescription(layoutFont);
  pango_layout_set_font_description(layout, description.get());
  pango_layout_set_text(layout, m_text.data(), static_cast<int>(m_text.size()));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  if (width > 0) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    if (ellipsize)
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

  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    int top = 0;
    int bottom = 0;
    pango_layout_iter_get_line_yrange(iter, &top, &bottom);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    m_pangoLines.push_back(line);
    m_lines.push_back({FromPango(top), FromPango(bottom),
                       FromPango(pango_layout_iter_get_baseline(iter)), FromPango(logical.x),
                       line->start_index, line->length});
    m_width = std::max(m_width, FromPango(logical.width));
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  m_height = m_lines.empty() ? 0 : m_lines.back().Bottom;
}

void ParagraphLayout::PaintLines(cairo_t* cr, double x, double y, int first, int count) const {
  cairo_set_source_rgb(cr, 0, 0, 0);
  int end = std::min(first + count, static_cast<int>(m_lines.size()));
  for (int i = std::max(first, 0); i < end; ++i) {
    cairo_move_to(cr, x + m_lines[i].X, y + m_lines[i].Baseline);
    pango_cairo_show_layout_line(cr, m_pangoLines[i]);
  }
}

Paragraph ParagraphLayout::Slice(int first, int count) const {
  Paragraph slice;
  slice.Alignment = m_source.Alignment;
  if (count <= 0 || first < 0 || first + count > static_cast<int>(m_lines.size())) return slice;
  std::size_t from = static_cast<std::size_t>(m_lines[first].Start);
  const LineMetrics& last = m_lines[first + count - 1];
  std::size_t to = static_cast<std::size_t>(last.Start + last.Length);
  // A slice that ends the paragraph keeps what follows its last line (a trailing line break).
  if (first + count == static_cast<int>(m_lines.size())) to = m_text.size();
  std::size_t offset = 0;
  for (const TextRun& run : m_source.Runs) {
    std::size_t runStart = offset;
    std::size_t runEnd = offset + run.Text.size();
    offset = runEnd;
    std::size_t start = std::max(runStart, from);
    std::size_t end = std::min(runEnd, to);
    if (start >= end && !(run.Text.empty() && runStart >= from && runStart <= to)) continue;
    TextRun piece;
    piece.Text = run.Text.substr(start - runStart, end > start ? end - start : 0);
    piece.Font = ResolvedParams(run.Font, m_controlFont);
    slice.Runs.push_back(std::move(piece));
  }
  slice.BreakFont = ResolvedParams(m_source.BreakFont, m_controlFont);
  return slice;
}

}  // namespace pattario::report
