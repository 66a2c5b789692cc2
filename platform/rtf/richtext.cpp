// The plain lines of a text, and the normal form of the model (see richtext.h).
#include "platform/rtf/richtext.h"

#include "platform/rtf/rtf.h"

namespace pattario {

std::vector<std::string> PlainLines(const RichText& document) {
  std::vector<std::string> lines;
  lines.reserve(document.Paragraphs.size());
  for (const Paragraph& paragraph : document.Paragraphs) {
    std::string& line = lines.emplace_back();
    for (const TextRun& run : paragraph.Runs) line += run.Text;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void Normalize(RichText& document, const TFontParams& defaultFont) {
  if (document.Paragraphs.empty()) document.Paragraphs.emplace_back();
  auto normalFont = [](TFontParams& font) {
    if (!font.HasBkClr) font.BkColor = 0;
  };
  for (Paragraph& paragraph : document.Paragraphs) {
    normalFont(paragraph.BreakFont);
    std::vector<TextRun> runs;
    runs.reserve(paragraph.Runs.size());
    for (TextRun& run : paragraph.Runs) {
      if (run.Text.empty()) continue;
      normalFont(run.Font);
      if (!runs.empty() && runs.back().Font == run.Font)
        runs.back().Text += run.Text;
      else
        runs.push_back(std::move(run));
    }
    paragraph.Runs = std::move(runs);
  }
  document.Paragraphs.back().BreakFont = defaultFont;
}

}  // namespace pattario
