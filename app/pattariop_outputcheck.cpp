// The main window's check before output: the articles the outline marks, listed once before
// each output command until the marks change.
#include <algorithm>

#include "app/pattariop.h"
#include "platform/gtk/question.h"

namespace pattario {

namespace {

// How many marked articles the box lists; the rest are counted.
constexpr std::size_t kListedWarnings = 15;

// What the user has seen: the articles and their marks (a title typed since does not count).
std::vector<std::pair<std::int64_t, ArticleMarks>> MarksOf(const std::vector<OutputWarning>& warnings) {
  std::vector<std::pair<std::int64_t, ArticleMarks>> marks;
  for (const OutputWarning& warning : warnings) marks.emplace_back(warning.RowId, warning.Marks);
  return marks;
}

}  // namespace

bool TPattarioF::ConfirmOutput(OutputCommand command) {
  std::vector<OutputWarning> warnings;
  // The marks of the records as the output will read them: the article being edited stored first.
  WalkArticles([&] { warnings = OutputWarnings(ZConnection1, ZTable1); }, [] { return true; });
  auto& accepted = m_marksAccepted[command];
  if (warnings.empty() || MarksOf(warnings) == accepted) return true;
  const std::string text =
      (warnings.size() == 1 ? std::string("Un articolo ha un problema")
                            : std::to_string(warnings.size()) + " articoli hanno problemi") +
      " che si vedranno nella stampa:\n\n" + WarningList(warnings, kListedWarnings) + "\nContinuare comunque?";
  switch (AskChoice(this, text, ChoiceLabels{"_Continua", "_Vai al primo", "_Annulla"}, Answer::Yes)) {
    case Answer::Yes:
      accepted = MarksOf(warnings);
      return true;
    case Answer::No: {
      CheckOutline();
      const auto first = std::find_if(m_outline.Articles.begin(), m_outline.Articles.end(),
                                      [&](const OutlineArticle& a) { return a.RowId == warnings.front().RowId; });
      if (first != m_outline.Articles.end()) GoToArticle(static_cast<std::size_t>(first - m_outline.Articles.begin()));
      return false;
    }
    case Answer::Cancel:
      return false;
  }
  return false;
}

}  // namespace pattario
