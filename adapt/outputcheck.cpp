/*
 * Turns the marked articles of an outline into warnings and the warnings into text: the record set
 * overload reads the outline and hands it to the other, and WarningList puts one WarningLine under
 * another.
 */
#include "adapt/outputcheck.h"

namespace pattario {

std::vector<OutputWarning> OutputWarnings(const Outline& outline) {
  std::vector<OutputWarning> warnings;
  for (std::size_t i = 0; i < outline.Articles.size(); ++i) {
    const OutlineArticle& article = outline.Articles[i];
    if (article.Marks != 0) warnings.push_back({i, article.RowId, article.Caption, article.Marks});
  }
  return warnings;
}

std::vector<OutputWarning> OutputWarnings(Connection& connection, Table& articles) {
  return OutputWarnings(ReadOutline(connection, articles));
}

std::string WarningLine(const OutputWarning& warning) {
  std::string line = warning.Caption + ":";
  bool first = true;
  for (std::string note : ArticleMarkNotes(warning.Marks)) {
    // Relies on a note beginning with an ASCII capital: 'N' - 'A' + 'a' gives 'n'.
    if (!first && !note.empty()) note[0] = static_cast<char>(note[0] - 'A' + 'a');
    line += (first ? " " : "; ") + note;
    first = false;
  }
  return line;
}

std::string WarningList(const std::vector<OutputWarning>& warnings, std::size_t lines) {
  std::string list;
  for (std::size_t i = 0; i < warnings.size() && i < lines; ++i) list += WarningLine(warnings[i]) + "\n";
  // With 12 warnings and room for 10, the last line counts the other 2.
  if (warnings.size() > lines)
    list += "\u2026 e altri " + std::to_string(warnings.size() - lines) + " articoli\n";
  return list;
}

}  // namespace pattario
