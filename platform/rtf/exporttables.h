#pragma once
// The font and colour tables of the export form, built from a document: shared by the writer
// (which writes them) and by AppendRtf (whose text's numbers first mean what they would in
// WriteRtf's output).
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
  explicit ExportTables(const RichText& document);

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
  void AddFont(const TFontParams& font);
  void AddColour(std::uint32_t rgb);

  std::vector<std::string> m_fonts;
  std::unordered_map<std::string, int> m_fontNumbers;
  std::vector<std::uint32_t> m_colours;
  std::unordered_map<std::uint32_t, int> m_colourIndexes;
};

}  // namespace pattario::rtf
