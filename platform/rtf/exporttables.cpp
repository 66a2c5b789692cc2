/*
 * Gathers distinct font names and colours in order of first use, with a map beside each list so
 * that later lookups give numbers matching the list positions.
 */
#include "platform/rtf/exporttables.h"

namespace pattario {

namespace rtf {

ExportTables::ExportTables(const RichText& document) {
  const std::size_t count = document.Paragraphs.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Paragraph& paragraph = document.Paragraphs[i];
    if (paragraph.PageBreakBefore) Add(PageBreakFont(paragraph));
    for (const TextRun& run : paragraph.Runs)
      if (!run.Text.empty()) Add(run.Font);
    if (i + 1 < count) Add(paragraph.BreakFont);
  }
}

void ExportTables::Add(const TFontParams& font) {
  if (m_fontNumbers.emplace(font.Name, static_cast<int>(m_fonts.size())).second)
    m_fonts.push_back(font.Name);
  if (Rgb(font.Color) != 0) AddColour(Rgb(font.Color));
  // A black background is listed, unlike black text, because background index 0 means none.
  if (font.HasBkClr) AddColour(Rgb(font.BkColor));
}

void ExportTables::AddColour(std::uint32_t rgb) {
  // A repeated colour keeps its index; the first new one gets 1 and sits at m_colours[0].
  if (m_colourIndexes.emplace(rgb, static_cast<int>(m_colours.size()) + 1).second)
    m_colours.push_back(rgb);
}

int ExportTables::ForegroundIndex(TColor color) const {
  const std::uint32_t rgb = Rgb(color);
  // For a colour never added, at() throws std::out_of_range.
  return rgb == 0 ? 0 : m_colourIndexes.at(rgb);
}

int ExportTables::BackgroundIndex(const TFontParams& font) const {
  return font.HasBkClr ? m_colourIndexes.at(Rgb(font.BkColor)) : 0;
}

}  // namespace rtf

}  // namespace pattario
