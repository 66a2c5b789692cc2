#include "outline/outline.h"

#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "outline/walk.h"
#include "platform/data/value.h"
#include "platform/rtf/codepages.h"
#include "prep/oneline.h"
#include "reports/caption.h"

namespace pattario {

namespace {

constexpr std::string_view kMissingNumber = "\u2014";

// What a number column holds, as the outline shows it.
struct NumberReading {
  std::optional<std::int32_t> number;
  std::string text;  // "" when null
  bool unreadable = false;
};

NumberReading ReadNumber(const Value& value) {
  const NumericReading reading = ReadNumeric(value);
  NumberReading result;
  if (reading.kind == NumericReading::Null) return result;
  if (reading.kind == NumericReading::Integer &&
      reading.integer >= std::numeric_limits<std::int32_t>::min() &&
      reading.integer <= std::numeric_limits<std::int32_t>::max()) {
    result.number = static_cast<std::int32_t>(reading.integer);
    result.text = std::to_string(reading.integer);
    return result;
  }
  result.unreadable = true;
  result.text = prep::OnOneLine(rtf::Utf8OrCp1252(RawText(value)));
  return result;
}

// Stored text shown on one line, as valid UTF-8.
std::string ShownText(const Value& value) {
  return prep::OnOneLine(rtf::Utf8OrCp1252(RawText(value)));
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string ChapterCaption(const NumberReading& number, const std::string& title) {
  if (number.text.empty()) return IsBlank(title) ? "Senza capitolo" : title;
  std::string caption = "Cap. " + number.text;
  if (!IsBlank(title)) {
    caption += kPlainSeparator;
    caption += title;
  }
  return caption;
}

// "Art. 12  Scavi" as the reports write it; "Art. dieci  Scavi" or "Art. —  Scavi" when the
// number cannot be read or is missing; no separator after the number when there is no title.
std::string ArticleCaptionOf(const OutlineArticle& article, const NumberReading& number) {
  const std::string_view title = IsBlank(article.Title) ? std::string_view() : article.Title;
  const std::string_view separator = title.empty() ? std::string_view() : kPlainSeparator;
  if (article.Number) return ArticleCaption(*article.Number, separator, title);
  std::string caption = "Art. ";
  caption += number.text.empty() ? kMissingNumber : number.text;
  caption += separator;
  caption += title;
  return caption;
}

}  // namespace

std::string MarkNote(ArticleMark mark) {
  switch (mark) {
    case ArticleMark::RepeatedNumber: return "Numero di articolo ripetuto";
    case ArticleMark::MissingNumber: return "Numero di articolo mancante";
    case ArticleMark::UnreadableNumber: return "Numero di articolo non leggibile";
    case ArticleMark::EmptyTitle: return "Titolo vuoto";
    case ArticleMark::EmptyText: return "Testo vuoto";
  }
  return {};
}

std::string MarkNote(ChapterMark mark) {
  switch (mark) {
    case ChapterMark::Resumed: return "Il capitolo \u00e8 gi\u00e0 comparso pi\u00f9 sopra";
    case ChapterMark::UnreadableNumber: return "Numero di capitolo non leggibile";
  }
  return {};
}

std::vector<std::string> ArticleMarkNotes(ArticleMarks marks) {
  std::vector<std::string> notes;
  for (ArticleMarks bit = 1; bit != 0 && bit <= static_cast<ArticleMarks>(ArticleMark::EmptyText);
       bit <<= 1)
    if (marks & bit) notes.push_back(MarkNote(static_cast<ArticleMark>(bit)));
  return notes;
}

std::vector<std::string> ChapterMarkNotes(ChapterMarks marks) {
  std::vector<std::string> notes;
  for (ChapterMarks bit = 1;
       bit != 0 && bit <= static_cast<ChapterMarks>(ChapterMark::UnreadableNumber); bit <<= 1)
    if (marks & bit) notes.push_back(MarkNote(static_cast<ChapterMark>(bit)));
  return notes;
}

Outline ReadOutline(Table& table) {
  Field& numCap = table.FieldByName("NumCap");
  Field& desCap = table.FieldByName("DesCap");
  Field& numArti = table.FieldByName("NumArti");
  Field& desArti = table.FieldByName("DesArti");

  Outline outline;
  outline.Articles.reserve(static_cast<std::size_t>(table.RecordCount()));
  // A chapter is what NumCap (as stored) and DesCap name together.
  using ChapterKey = std::tuple<std::string, bool, std::string>;  // number text, null, title
  std::set<ChapterKey> chaptersSeen;
  std::optional<ChapterKey> currentChapter;

  VisitEveryRecord(table, [&] {
    OutlineArticle article;
    article.RecNo = table.RecNo();
    article.RowId = table.CurrentRowId();

    const NumberReading number = ReadNumber(numArti.AsValue());
    article.Number = number.number;
    article.NumberText = number.text;
    if (number.unreadable) article.Marks |= static_cast<ArticleMarks>(ArticleMark::UnreadableNumber);
    if (number.text.empty()) article.Marks |= static_cast<ArticleMarks>(ArticleMark::MissingNumber);
    article.Title = ShownText(desArti.AsValue());
    if (IsBlank(article.Title)) article.Marks |= static_cast<ArticleMarks>(ArticleMark::EmptyTitle);
    article.Caption = ArticleCaptionOf(article, number);

    const Value& chapterValue = numCap.AsValue();
    const NumberReading chapterNumber = ReadNumber(chapterValue);
    const std::string chapterTitle = ShownText(desCap.AsValue());
    ChapterKey key{chapterNumber.unreadable ? RawText(chapterValue) : chapterNumber.text,
                   chapterNumber.text.empty(), chapterTitle};
    if (!currentChapter || *currentChapter != key) {
      OutlineChapter chapter;
      chapter.Number = chapterNumber.number;
      chapter.NumberText = chapterNumber.text;
      chapter.Title = chapterTitle;
      chapter.Caption = ChapterCaption(chapterNumber, chapterTitle);
      if (chapterNumber.unreadable)
        chapter.Marks |= static_cast<ChapterMarks>(ChapterMark::UnreadableNumber);
      if (!chaptersSeen.insert(key).second)
        chapter.Marks |= static_cast<ChapterMarks>(ChapterMark::Resumed);
      chapter.FirstArticle = outline.Articles.size();
      outline.Chapters.push_back(std::move(chapter));
      currentChapter = std::move(key);
    }
    article.Chapter = outline.Chapters.size() - 1;
    ++outline.Chapters.back().ArticleCount;
    outline.Articles.push_back(std::move(article));
  });

  std::map<std::int32_t, int> articlesByNumber;
  for (const OutlineArticle& article : outline.Articles)
    if (article.Number) ++articlesByNumber[*article.Number];
  for (OutlineArticle& article : outline.Articles)
    if (article.Number && articlesByNumber[*article.Number] > 1)
      article.Marks |= static_cast<ArticleMarks>(ArticleMark::RepeatedNumber);

  outline.Version = table.Version();
  return outline;
}

}  // namespace pattario
