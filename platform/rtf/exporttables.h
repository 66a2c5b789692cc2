#pragma once
// The font and colour tables of the export form, built from a document or record by record:
// shared by the writer (which writes them), by AppendRtf (whose text's numbers first mean
// what they would in WriteRtf's output) and by the whole-document assembly (which keeps the
// tables of the document it builds).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtf/richtext.h"

namespace pattario::rtf {

// Colours are written with their lowest 24 bits.
inline std::uint32_t Rgb(TColor color) { return color & 0xFFFFFFu; }

class ExportTables {
 public:
  ExportTables() = default;
  // The tables of the document's export: every run with text, then the break of every
  // paragraph but the last, in order.
  explicit ExportTables(const RichText& document);

  // Takes note of a record the export lists, in the export's order: its font, then its text
  // colour (black is the automatic colour), then its background.
  void Add(const TFontParams& font);

  // Font numbers from 0, in order of first use.
  const std::vector<std::string>& Fonts() const { return m_fonts; }
  // Colour table entries from index 1 (index 0 is the automatic colour), in order of first use.
  const std::vector<std::uint32_t>& Colours() const { return m_colours; }

  int FontNumber(const std::string& name) const { return m_fontNumbers.at(name); }
  // The "\cf" index of a text colour: 0 for black.
  int ForegroundIndex(TColor color) const;
  // The "\cb" index of a background: 0 for none.
  int BackgroundIndex(const TFontParams& font) const;

 private:
  void AddColour(std::uint32_t rgb);

  std::vector<std::string> m_fonts;
  std::unordered_map<std::string, int> m_fontNumbers;
  std::vector<std::uint32_t> m_colours;
  std::unordered_map<std::uint32_t, int> m_colourIndexes;
};

}  // namespace pattario::rtf
