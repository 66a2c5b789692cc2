/*
 * Joins the editor's lines into one string and counts them; no lines give an empty text and 0.
 */
#include "prep/fortes.h"

namespace pattario::prep {

FortesText PlainTextForFortes(const std::vector<std::string>& editorLines) {
  FortesText result;
  result.lineCount = editorLines.size();
  std::size_t size = 0;
  for (const auto& line : editorLines) size += line.size() + 1;
  result.text.reserve(size);
  for (std::size_t i = 0; i < editorLines.size(); ++i) {
    // The lines "a" and "" give "a\n", so an empty last line still shows.
    if (i > 0) result.text.push_back('\n');
    result.text.append(editorLines[i]);
  }
  return result;
}

}  // namespace pattario::prep
