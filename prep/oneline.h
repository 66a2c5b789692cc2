#pragma once
// A title printed as one line: the article title field may hold line breaks typed into it,
// while a heading or a report caption has room for one line only.
#include <string>
#include <string_view>

namespace pattario::prep {

// The text with every line break as one blank: CR, LF, and CR LF counting as one break.
std::string OnOneLine(std::string_view text);

}  // namespace pattario::prep
