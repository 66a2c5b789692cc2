// The plain lines of a text, and the normal form of the model (see richtext.h).
#include "platform/rtf/richtext.h"

#include <functional>

#include "platform/rtf/codepages.h"
#include "platform/rtf/rtf.h"
#include "platform/rtf/utf8.h"

namespace pattario {

void ForEachPlainLine(const RichText& document, const std::function<void(const std::vector<TextRun>&)>& line) {
  std::size_t count = document.Paragraphs.size();
  // A final empty line is not counted.
  if (count > 0) {
    bool lastEmpty = true;
    for (const TextRun& run : document.Paragraphs.back().Runs) lastEmpty = lastEmpty && run.Text.empty();
    if (lastEmpty) --count;
  }
  for (std::size_t i = 0; i < count; ++i) line(document.Paragraphs[i].Runs);
}

std::vector<std::string> PlainLines(const RichText& document) {
  std::vector<std::string> lines;
  lines.reserve(document.Paragraphs.size());
  ForEachPlainLine(document, [&lines](const std::vector<TextRun>& runs) {
    std::size_t length = 0;
    for (const TextRun& run : runs) length += run.Text.size();
    std::string& line = lines.emplace_back();
    line.reserve(length);
    for (const TextRun& run : runs) line += run.Text;
  });
  return lines;
}

namespace {

// Valid UTF-8 without NUL and CR, invalid bytes taken as code page 1252, as the reader does.
void RepairText(std::string& text) {
  bool clean = true;
  for (unsigned char c : text) clean = clean && c != 0 && c != '\r' && c < 0x80;
  if (clean) return;
  std::string repaired = rtf::Utf8OrCp1252(text);
  std::erase_if(repaired, [](char c) { return c == '\0' || c == '\r'; });
  text = std::move(repaired);
}

}  // namespace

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
      RepairText(run.Text);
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
