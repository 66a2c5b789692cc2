#pragma once
// The outline of the document: the chapters (NumCap, DesCap) with their articles ("Art. N
// title"), in the order of the article record set, for the main window's side band.
//
// Reading:
// - Only the short columns: NumCap, DesCap, NumArti, DesArti. Like every walk it first
//   resolves a pending record of the article record set (posted when changed, dropped when
//   not).
// - When no other program has committed to the file since the article record set read its
//   rows (Table::RowsAsInFile), those rows are the file's: they are taken as they stand, by
//   position, without reading the file again and without moving the cursor.
// - Otherwise they are read by a second record set over the same table and connection, in the
//   same order (ascending NumArti, as the article record set sorts), which reads no long text
//   and moves no cursor the user sees. That reading is taken only when it agrees with the
//   article record set: as many records, and the current record at the same position.
//   Otherwise (the file changed under the record set) the record set itself is walked, which
//   gives its own order whatever the file holds: First, then Next as many times as it counts
//   records, with the bound controls held still, and back to the record that was current
//   afterwards.
// - The empty-text mark: each text's size is read from the file without the text
//   (Table::LongTextHead); texts stored in fewer than kShortText bytes (an empty article's RTF
//   is its frame alone, a few hundred bytes) are read and checked; a longer text counts as
//   written until the search index, which reads every text, says otherwise (search.h). On a
//   server the sizes and short texts of all rows come in one statement, not one per article.
// - A value that cannot be read never stops the outline: a NumArti of "dieci" shows as
//   "Art. dieci" and is marked; a title that is not UTF-8 shows through code page 1252.
// - The window moves to an article by its RecNo; its rowid tells whether the record found
//   there is still that article (the file may have changed since the outline was read).
//
// Chapters: consecutive articles with the same NumCap and DesCap form one chapter, which
// appears where its first article falls. DECIDED: a chapter seen again after another chapter
// has started (chapters out of order) starts a new group there, marked as resumed: the outline
// follows the record set, so going down the outline never jumps back and forth in the record
// set, and the mark tells the user the chapter is split.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/data/table.h"

namespace pattario {

enum class ArticleMark : std::uint8_t {
  RepeatedNumber = 1,    // another article has the same number
  MissingNumber = 2,     // NumArti is null
  UnreadableNumber = 4,  // NumArti spells no 32-bit integer
  EmptyTitle = 8,        // DesArti null or blank
  EmptyText = 16,        // the text holds nothing but blanks and line breaks
};
using ArticleMarks = std::uint8_t;  // set of ArticleMark bits

enum class ChapterMark : std::uint8_t {
  Resumed = 1,           // the same chapter already appeared above
  UnreadableNumber = 2,  // NumCap spells no 32-bit integer
};
using ChapterMarks = std::uint8_t;  // set of ChapterMark bits

inline bool HasMark(ArticleMarks marks, ArticleMark mark) {
  return (marks & static_cast<ArticleMarks>(mark)) != 0;
}
inline bool HasMark(ChapterMarks marks, ChapterMark mark) {
  return (marks & static_cast<ChapterMarks>(mark)) != 0;
}

// What the window shows for a mark, e.g. "Numero di articolo ripetuto".
std::string MarkNote(ArticleMark mark);
std::string MarkNote(ChapterMark mark);
// The notes of every mark set, in the order of the enumeration.
std::vector<std::string> ArticleMarkNotes(ArticleMarks marks);
std::vector<std::string> ChapterMarkNotes(ChapterMarks marks);

struct OutlineArticle {
  int RecNo = 0;                       // 1-based position in the record set
  std::int64_t RowId = 0;              // Table::CurrentRowId() of its record
  std::optional<std::int32_t> Number;  // NumArti, when it reads as a number
  std::string NumberText;  // as shown: the number, the stored text when unreadable, "" when null
  std::string Title;       // DesArti on one line
  std::string Caption;     // "Art. 12  Scavi"; "Art. —  Scavi" when the number is missing
  ArticleMarks Marks = 0;
  std::size_t Chapter = 0;  // index in Outline::Chapters
};

struct OutlineChapter {
  std::optional<std::int32_t> Number;  // NumCap, when it reads as a number
  std::string NumberText;              // as NumberText of an article
  std::string Title;                   // DesCap on one line
  std::string Caption;                 // "Cap. 3  Opere murarie", the title alone when there is no
                                       // number, "Senza capitolo" when there is neither
  ChapterMarks Marks = 0;
  std::size_t FirstArticle = 0;  // its articles: a run of Outline::Articles
  std::size_t ArticleCount = 0;
};

struct Outline {
  std::vector<OutlineChapter> Chapters;
  std::vector<OutlineArticle> Articles;  // in record order: Articles[i].RecNo == i + 1
  Table::ContentVersion Version;         // of the record set when read
};

class Connection;

// Texts shorter than this are checked for the empty-text mark when the outline is read.
inline constexpr std::size_t kShortText = 1024;

// The outline of the article record set (fields NumCap, DesCap, NumArti, DesArti), whose
// connection is `connection`. A failure of the file or of the table propagates.
Outline ReadOutline(Connection& connection, Table& articles);

// Builds an outline record by record, in record order: the walks of the outline and of the
// search index.
class OutlineBuilder {
 public:
  void Add(int recNo, std::int64_t rowId, const Value& numArti, const Value& desArti,
           const Value& numCap, const Value& desCap);
  // Sets a mark on the article added last.
  void MarkLast(ArticleMark mark);
  // Marks the repeated numbers and hands the outline over; the builder is spent.
  Outline Finish(Table::ContentVersion version);

 private:
  // A chapter is what NumCap and DesCap name together, as shown.
  struct ChapterKey {
    std::string number;  // "" when null
    std::string title;
    auto operator<=>(const ChapterKey&) const = default;
  };
  Outline m_outline;
  std::set<ChapterKey> m_chaptersSeen;
  std::optional<ChapterKey> m_currentChapter;
};

}  // namespace pattario
