#pragma once
// The article caption of the reports' detail bands: "Art. ", the number in decimal,
// the layout's separator and the title. A caption is one line in its band: the title's line
// breaks become blanks, as in the assembled document's headings.
#include <cstdint>
#include <string>
#include <string_view>

namespace pattario {

inline constexpr std::string_view kPlainSeparator = "  ";  // StCap
inline constexpr std::string_view kRichSeparator = ".  ";  // Repo, Repo2

std::string ArticleCaption(std::int64_t number, std::string_view separator, std::string_view title);

}  // namespace pattario
