#include "outline/outline.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>


#include "outline/search.h"
#include "outline/walk.h"
#include "platform/data/connection.h"
#include "platform/data/statement.h"
#include "platform/data/table.h"
#include "platform/data/value.h"
#include "platform/rtf/codepages.h"
#include "platform/text/quoted.h"
#include "prep/oneline.h"
#include "reports/caption.h"

namespace pattario {

namespace {

constexpr std::string_view kMissingNumber = "\u2014";

// Stored text shown on one line, as valid UTF-8.
std::string ShownText(const Value& value) {
  return prep::OnOneLine(rtf::Utf8OrCp1252(RawText(value)));
}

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
  result.text = ShownText(value);
  return result;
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
    case ArticleMark::RepeatedNumber:
      return "Numero di articolo ripetuto";
    case ArticleMark::MissingNumber:
      return "Numero di articolo mancante";
    case ArticleMark::UnreadableNumber:
      return "Numero di articolo non leggibile";
    case ArticleMark::EmptyTitle:
      return "Titolo vuoto";
    case ArticleMark::EmptyText:
      return "Testo vuoto";
  }
  return {};
}

std::string MarkNote(ChapterMark mark) {
  switch (mark) {
    case ChapterMark::Resumed:
      return "Il capitolo \u00e8 gi\u00e0 comparso pi\u00f9 sopra";
    case ChapterMark::UnreadableNumber:
      return "Numero di capitolo non leggibile";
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

void OutlineBuilder::Add(int recNo, std::int64_t rowId, const Value& numArti, const Value& desArti,
                         const Value& numCap, const Value& desCap) {
  OutlineArticle article;
  article.RecNo = recNo;
  article.RowId = rowId;
  const NumberReading number = ReadNumber(numArti);
  article.Number = number.number;
  article.NumberText = number.text;
  if (number.unreadable) article.Marks |= static_cast<ArticleMarks>(ArticleMark::UnreadableNumber);
  if (number.text.empty()) article.Marks |= static_cast<ArticleMarks>(ArticleMark::MissingNumber);
  article.Title = ShownText(desArti);
  if (IsBlank(article.Title)) article.Marks |= static_cast<ArticleMarks>(ArticleMark::EmptyTitle);
  article.Caption = ArticleCaptionOf(article, number);

  const NumberReading chapterNumber = ReadNumber(numCap);
  std::string chapterTitle = ShownText(desCap);
  ChapterKey key{chapterNumber.text, chapterTitle};
  if (!m_currentChapter || *m_currentChapter != key) {
    OutlineChapter chapter;
    chapter.Number = chapterNumber.number;
    chapter.NumberText = chapterNumber.text;
    chapter.Caption = ChapterCaption(chapterNumber, chapterTitle);
    chapter.Title = std::move(chapterTitle);
    if (chapterNumber.unreadable)
      chapter.Marks |= static_cast<ChapterMarks>(ChapterMark::UnreadableNumber);
    if (!m_chaptersSeen.insert(key).second)
      chapter.Marks |= static_cast<ChapterMarks>(ChapterMark::Resumed);
    chapter.FirstArticle = m_outline.Articles.size();
    m_outline.Chapters.push_back(std::move(chapter));
    m_currentChapter = std::move(key);
  }
  article.Chapter = m_outline.Chapters.size() - 1;
  ++m_outline.Chapters.back().ArticleCount;
  m_outline.Articles.push_back(std::move(article));
}

void OutlineBuilder::MarkLast(ArticleMark mark) {
  m_outline.Articles.back().Marks |= static_cast<ArticleMarks>(mark);
}

Outline OutlineBuilder::Finish(Table::ContentVersion version) {
  std::unordered_map<std::int32_t, int> articlesByNumber;
  for (const OutlineArticle& article : m_outline.Articles)
    if (article.Number) ++articlesByNumber[*article.Number];
  for (OutlineArticle& article : m_outline.Articles)
    if (article.Number && articlesByNumber[*article.Number] > 1)
      article.Marks |= static_cast<ArticleMarks>(ArticleMark::RepeatedNumber);
  m_outline.Version = version;
  return std::move(m_outline);
}

// The empty-text mark from a text's head: `head(bytes)` reads the size and the first bytes.
// The size comes first, alone: the bytes of a long text lie in its row's overflow pages,
// which the size does not need.
bool IsEmptyText(const std::function<Table::TextHead(std::size_t bytes)>& head) {
  const Table::TextHead size = head(0);
  if (size.null) return true;
  if (size.size >= kShortText) return false;
  return IsBlank(PlainTextOf(head(kShortText).bytes));
}

// The empty-text mark of the current record of `table`: only a text stored in fewer than
// kShortText bytes is read (its size comes from the file without the text).
bool HasEmptyText(Table& table, const Field& text) {
  return IsEmptyText([&](std::size_t bytes) { return table.LongTextHead(text, bytes); });
}

void MarkEmptyText(OutlineBuilder& builder, bool empty) {
  if (empty) builder.MarkLast(ArticleMark::EmptyText);
}

// On a server every text's head would be a round trip of its own (10,000 articles: 10,000
// trips): the heads of all rows come in one statement instead, by row id, with the bytes of
// short texts only. Empty on a file, whose heads are read from its pages at no such cost.
class ServerTextHeads {
 public:
  ServerTextHeads(Connection& connection, const std::string& table, const std::string& textColumn) {
    if (!connection.OnServer()) return;
    const std::string rowId = connection.RowIdFor(connection.ColumnNames(table));
    if (rowId.empty()) return;
    const std::string column = QuoteIdentifier(textColumn);
    connection.Checked("Impossibile leggere il campo " + Quoted(textColumn) + " della tabella " + Quoted(table), [&] {
      std::unique_ptr<Statement> query = connection.Prepare(
          "SELECT " + rowId + ", octet_length(" + column + "), CASE WHEN octet_length(" + column +
          ") < ? THEN " + column + " END FROM " + QuoteIdentifier(table));
      const Value shortText = static_cast<std::int64_t>(kShortText);
      query->Bind(1, shortText);
      while (query->Step()) {
        const Value id = query->Column(0);
        const auto* key = std::get_if<std::int64_t>(&id);
        if (!key) continue;
        Table::TextHead head;
        const Value size = query->Column(1);
        if (const auto* bytes = std::get_if<std::int64_t>(&size)) {
          head.size = static_cast<std::size_t>(*bytes);
          const Value text = query->Column(2);
          if (const auto* held = std::get_if<std::string>(&text)) head.bytes = *held;
        } else {
          head.null = true;
        }
        m_heads.emplace(*key, std::move(head));
      }
    });
    m_read = true;
  }

  // The head of the row's text, or the record set's own reading when the row came after the
  // statement (or on a file).
  Table::TextHead At(std::int64_t rowId, const std::function<Table::TextHead(std::size_t)>& ownReading,
                     std::size_t bytes) const {
    if (m_read)
      if (auto found = m_heads.find(rowId); found != m_heads.end()) {
        Table::TextHead head = found->second;
        if (head.bytes.size() > bytes) head.bytes.resize(bytes);
        return head;
      }
    return ownReading(bytes);
  }

 private:
  std::unordered_map<std::int64_t, Table::TextHead> m_heads;
  bool m_read = false;
};

// The outline of the rows a record set holds, as it read them, without moving it.
Outline OutlineOfRows(Connection& connection, Table& rows, const Table::ContentVersion& version) {
  const Field& numArti = rows.FieldByName("NumArti");
  const Field& desArti = rows.FieldByName("DesArti");
  const Field& numCap = rows.FieldByName("NumCap");
  const Field& desCap = rows.FieldByName("DesCap");
  const Field& text = rows.FieldByName("testomemo");
  OutlineBuilder builder;
  const Table::TextsOnDemand headsOnly(rows);
  const ServerTextHeads serverHeads(connection, rows.TableName(), text.FieldName());
  const int count = rows.RecordCount();
  for (int recNo = 1; recNo <= count; ++recNo) {
    const std::int64_t rowId = rows.RowIdAt(recNo);
    builder.Add(recNo, rowId, rows.ValueAt(recNo, numArti), rows.ValueAt(recNo, desArti),
                rows.ValueAt(recNo, numCap), rows.ValueAt(recNo, desCap));
    MarkEmptyText(builder, IsEmptyText([&](std::size_t bytes) {
                    return serverHeads.At(
                        rowId, [&](std::size_t wanted) { return rows.LongTextHeadAt(recNo, text, wanted); }, bytes);
                  }));
  }
  return builder.Finish(version);
}

Outline ReadOutline(Connection& connection, Table& articles) {
  articles.ResolvePendingChanges();
  const int count = articles.RecordCount();
  const int home = articles.RecNo();

  // No other program wrote since the record set read its rows: they are the file's, and a
  // second reading of 100,000 rows (each one's title and chapter behind its first text) would
  // only give them again.
  if (articles.RowsAsInFile()) return OutlineOfRows(connection, articles, articles.Version());

  // The short columns through a record set of their own, in the article record set's order,
  // with the heads of the text the empty-text mark reads.
  std::vector<FieldDef> shortFields;
  for (const char* name : {"NumArti", "DesArti", "NumCap", "DesCap", "testomemo"}) {
    const Field& field = articles.FieldByName(name);
    shortFields.push_back(
        {field.FieldName(), field.DataType(), field.Size(), field.DisplayWidth()});
  }
  Table shortColumns(connection, articles.TableName(), std::move(shortFields), "NumArti");
  shortColumns.KeepTextHeadsWithRows(shortColumns.FieldByName("testomemo"), kShortText);
  shortColumns.Open();
  if (shortColumns.RecordCount() == count &&
      (home < 1 || home > count || shortColumns.RowIdAt(home) == articles.CurrentRowId()))
    return OutlineOfRows(connection, shortColumns, articles.Version());

  Field& numArti = articles.FieldByName("NumArti");
  Field& desArti = articles.FieldByName("DesArti");
  Field& numCap = articles.FieldByName("NumCap");
  Field& desCap = articles.FieldByName("DesCap");
  const Field& text = articles.FieldByName("testomemo");
  OutlineBuilder builder;
  const Table::TextsOnDemand articleHeadsOnly(articles);
  VisitEveryRecord(articles, [&] {
    builder.Add(articles.RecNo(), articles.CurrentRowId(), numArti.AsValue(), desArti.AsValue(),
                numCap.AsValue(), desCap.AsValue());
    MarkEmptyText(builder, HasEmptyText(articles, text));
  });
  return builder.Finish(articles.Version());
}

}  // namespace pattario
