#pragma once
// An article's stored text as the editor's export writes it: justified paragraphs of
// Liberation Serif 12, the first word of each in a style of its own, so that the readers
// meet formatted runs and not only plain text.
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"

namespace pattario::testing {

inline std::string ExportedText(const std::vector<std::string>& paragraphs,
                                TFontStyles firstWordStyle) {
  RichText document;
  for (const std::string& line : paragraphs) {
    Paragraph& paragraph = document.Paragraphs.emplace_back();
    paragraph.Alignment = paJustify;
    TFontParams plain;
    plain.Name = "Liberation Serif";
    plain.Size = 12;
    TFontParams firstWord = plain;
    firstWord.Style = firstWordStyle;
    const std::size_t half = line.find(' ');
    paragraph.Runs.push_back(TextRun{line.substr(0, half), firstWord});
    if (half != std::string::npos) paragraph.Runs.push_back(TextRun{line.substr(half), plain});
  }
  Normalize(document);
  return WriteRtf(document);
}

}  // namespace pattario::testing
