#pragma once
// "Sostituisci in tutti gli articoli": a text replaced in the articles' texts and titles and in
// the chapters' titles, hit by hit as the user chose them.
//
// - Texts (TestoArti and testomemo) are replaced in the formatted model, never in the RTF: each
//   field is read by the program's RTF reader on its own (they may differ, as after "Adatta il
//   testo per le stampe"), replaced, and written back by its writer; a field that is not RTF
//   (plain text, as "Modifica testo per Fortes" leaves TestoArti) is replaced as plain text and
//   stays plain. A replacement takes the record of the first character it replaces and runs
//   over changes of format ("{\b D.Lgs.} 50/2016" gives a bold "D.Lgs. 36/2023"); backslashes
//   and braces are text like any other, written escaped.
// - A match never runs over a line break. Fields without a hit chosen are not written.
// - Finding walks the record set once (VisitEveryRecord: a pending record resolved first);
//   replacing walks it again inside one BulkChange (one transaction, the backup copy first),
//   posting each changed article through the record set (its check against other programs'
//   changes included). The second walk finds the same hits only in the same records: it is
//   refused when the records changed since the first.
// - Texts of any size are replaced, also those the editor leaves out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapt/textmatch.h"
#include "platform/data/table.h"
#include "platform/rtf/richtext.h"

namespace pattario {

class Connection;

// Where a hit lies: the article's two texts, its title, its chapter's title.
enum class ReplaceField { TestoArti, testomemo, DesArti, DesCap };

// "testo", "testo (TestoArti)", ...: how the preview names the place.
std::string FieldLabel(ReplaceField field);

struct ReplaceScope {
  bool ArticleTexts = true;
  bool ArticleTitles = true;
  bool ChapterTitles = true;
};

struct ReplaceRequest {
  std::string Find;
  std::string Replacement;
  MatchOptions Options;
  ReplaceScope Scope;
};

// Throws std::invalid_argument with the Italian message when the request cannot run: an empty
// find text, a line break in either text, no place ticked.
void CheckReplaceRequest(const ReplaceRequest& request);

struct ReplaceHit {
  std::int64_t RowId = 0;
  std::string ArticleNumber;  // NumArti as stored, "" when null
  std::string ArticleTitle;
  ReplaceField Field = ReplaceField::TestoArti;
  std::size_t Ordinal = 0;  // among the field's hits, in text order
  std::string Before;       // the hit's line around it (search.h's Snippet)
  std::string After;        // the same line with this hit replaced
};

struct ReplacePlan {
  ReplaceRequest Request;
  std::vector<ReplaceHit> Hits;  // in record order, then field, then text order
  Table::ContentVersion Version;  // of the record set the hits were found in
};

// Every hit of the request in the record set `articles` (the article fields), one walk.
ReplacePlan FindReplacements(Table& articles, const ReplaceRequest& request);

// The line around a span of a plain text (search.h's Snippet), before and after the span is
// replaced: what the previews show of a hit.
std::pair<std::string, std::string> BeforeAndAfter(std::string_view plain, TextSpan span,
                                                   std::string_view replacement);

// Called after each article of the replacing walk; false stops it, and nothing is replaced.
using WalkProgress = std::function<bool(int done, int count)>;

struct ReplaceOutcome {
  std::size_t Hits = 0;      // replaced
  std::size_t Articles = 0;  // written
  std::string BackupPath;
  bool Cancelled = false;  // the progress stopped it: nothing replaced
};

// Replaces the hits of `plan` whose `chosen` entry is true (one per hit), in one BulkChange.
// Throws with an Italian message, changing nothing, when the records changed since the plan
// was made, when the file cannot be changed, and on any failure of the walk or the commit.
ReplaceOutcome ApplyReplacements(Table& articles, Connection& connection, const ReplacePlan& plan,
                                 const std::vector<bool>& chosen, const WalkProgress& progress = {});

// One field's text as finding and replacing see it. A text read as RTF is searched in its
// model's paragraphs joined by "\n"; a plain one (a title, a text that is not RTF) as it is.
class StoredText {
 public:
  StoredText(std::string_view stored, bool asRtf);

  const std::string& Plain() const { return m_plain; }
  // The pattern's matches in Plain(), those over a line break left out.
  std::vector<TextSpan> Find(const TextPattern& pattern) const;

  // Spans of Plain() and their new texts, in order, not overlapping.
  struct Edit {
    TextSpan Span;
    std::string Replacement;
  };
  // The text with the edits made, as it is stored: RTF through the program's writer, with each
  // replacement in the record of its span's first character; plain text spliced.
  std::string Replaced(const std::vector<Edit>& edits) const;

 private:
  bool m_rtf;
  RichText m_model;
  std::string m_plain;
};

// ApplyReplacements with every hit chosen (the batch tool).
ReplaceOutcome ReplaceAll(Table& articles, Connection& connection, const ReplacePlan& plan);

// Makes the edits in the model (spans of its paragraphs joined by "\n"), each replacement in
// the record of its span's first character, spans running over runs of any format. The
// document is left in the normal form (richtext.h).
void ApplyTextEdits(RichText& document, const std::vector<StoredText::Edit>& edits);

}  // namespace pattario
