#pragma once
// The program's one RTF reader and one RTF writer, and the plain lines of a text.
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtf/richtext.h"

namespace pattario {

// Reads RTF (or plain text, when it does not begin with "{\rtf") into the model.
// Never throws on malformed input: whatever can be read is kept.
RichText ReadRtf(std::string_view text);

// Writes the editor's export form: one complete document, "\par " between paragraphs,
// "\uN " for every character from code 127 up, "\uc0" declared.
std::string WriteRtf(const RichText& document);

// The text's lines as the editor's Lines gives them: breaks split lines, a final empty
// line is not counted.
std::vector<std::string> PlainLines(const RichText& document);

}  // namespace pattario
