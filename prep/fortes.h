#pragma once
// Print-text preparation for "Modifica testo per Fortes": the plain text that
// Button5Click of the main window puts into DBMemo1 from the rich-text editor's lines.
#include <cstddef>
#include <string>
#include <vector>

namespace pattario::prep {

struct FortesText {
  std::size_t lineCount = 0;  // what Label4 shows
  std::string text;           // DBMemo1's text: the lines joined by line breaks ("\n")
};

// `editorLines` are RichMemo1's Lines: plain lines without breaks or formatting, a final empty
// line already left out (an empty editor gives no lines). Every line is copied as it is, in
// order; the memo holds n lines, so its text is the lines joined by n - 1 breaks.
FortesText PlainTextForFortes(const std::vector<std::string>& editorLines);

}  // namespace pattario::prep
