#pragma once
// The outline of the document: the chapters (NumCap, DesCap) with their articles ("Art. N
// title"), in the order of the article record set, for the main window's side band.
//
// Reading:
// - One walk of the record set (First, then Next as many times as it counts records), with the
//   bound controls held still; afterwards the cursor goes back to the record that was current,
//   so building the outline moves nothing the user sees. Like every walk it starts by resolving
//   a pending record (posted when changed, dropped when not).
// - Only the short columns are read: NumCap, DesCap, NumArti, DesArti. The empty-text mark
//   needs the texts and is set when the search index reads them (search.h).
// - A value that cannot be read never stops the outline: a NumArti of "dieci" shows as
//   "Art. dieci" and is marked; a title that is not UTF-8 shows through code page 1252.
//
// Chapters: consecutive articles with the same NumCap and DesCap form one chapter, which
// appears where its first article falls. DECIDED: a chapter seen again after another chapter
// has started (chapters out of order) starts a new group there, marked as resumed: the outline
// follows the record set, so going down the outline never jumps back and forth in the record
// set, and the mark tells the user the chapter is split.
#include <cstddef>
#include <cstdint>
#include <optional>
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
  int RecNo = 0;              // 1-based position in the record set
  std::int64_t RowId = 0;     // Table::CurrentRowId() of its record
  std::optional<std::int32_t> Number;  // NumArti, when it reads as a number
  std::string NumberText;     // as shown: the number, the stored text when unreadable, "" when null
  std::string Title;          // DesArti on one line
  std::string Caption;        // "Art. 12  Scavi"; "Art. —  Scavi" when the number is missing
  ArticleMarks Marks = 0;
  std::size_t Chapter = 0;    // index in Outline::Chapters
};

struct OutlineChapter {
  std::optional<std::int32_t> Number;  // NumCap, when it reads as a number
  std::string NumberText;     // as NumberText of an article
  std::string Title;          // DesCap on one line
  std::string Caption;        // "Cap. 3  Opere murarie", the title alone when there is no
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

// The outline of the article record set (fields NumCap, DesCap, NumArti, DesArti).
// A failure of the table (a move that cannot read its record) propagates.
Outline ReadOutline(Table& table);

}  // namespace pattario
