/*
 * Joins the articles of a table into one rich-text document, kept in memory or streamed as RTF,
 * and compares digests of the articles to tell which have changed. For each record a heading group
 * and then the stored text are appended to the document's last paragraph, which stays open for the
 * next group. The font and colour tables grow along with the paragraphs, because the numbers in
 * later groups refer to them. The loops over a table move its current record.
 */
#include "preview/assembly.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "platform/data/table.h"
#include "platform/rtf/exporttables.h"
#include "platform/rtf/rtf.h"
#include "prep/oneline.h"
#include "reports/caption.h"

namespace pattario {

// Line breaks become blanks before the escaping, which would otherwise turn each LF into a \par.
std::string RtfText(std::string_view text) {
  const std::string oneLine = prep::OnOneLine(text);
  std::string out;
  out.reserve(oneLine.size() + oneLine.size() / 4);
  AppendRtfText(out, oneLine);
  return out;
}

std::string HeadingGroup(std::int32_t numArti, std::string_view desArti) {
  std::string group;
  group.reserve(kHeadingStart.size() + desArti.size() + 40);
  group += kHeadingStart;
  // The same caption as the reports', with the document's own separator.
  AppendRtfText(group, ArticleCaption(numArti, kCaptionSeparator, desArti));
  group += kParagraphEnd;
  return group;
}

// testomemo is already RTF, so it goes in unescaped, unlike the title in HeadingGroup.
std::string TextGroup(std::string_view testomemo) {
  std::string group;
  group.reserve(testomemo.size() + kParagraphEnd.size());
  group += testomemo;
  group += kParagraphEnd;
  return group;
}

RichText ClearedDocument(const TFontParams& defaultFont) {
  RichText document;
  Normalize(document, defaultFont);
  return document;
}

DocumentAssembler::DocumentAssembler(const TFontParams& defaultFont)
    : m_defaultFont(defaultFont), m_document(ClearedDocument(defaultFont)) {}

// Needs at least one paragraph in m_document, and leaves one there for the next call.
void DocumentAssembler::AppendGroup(std::string_view rtf) {
  // The group continues the document's last paragraph; its numbers mean those of the whole
  // document's export tables.
  m_tail.Paragraphs.clear();
  m_tail.Paragraphs.push_back(std::move(m_document.Paragraphs.back()));
  m_document.Paragraphs.pop_back();

  // Only the open paragraph is handed over, not the finished ones. The fonts of this group are
  // noted after the call, in the loop below.
  AppendRtf(m_tail, rtf, m_tables, m_defaultFont);

  // Back into the document, noting in the export's order (runs, then the break of every
  // paragraph but the last) what the continued paragraph and the new ones bring.
  auto& paragraphs = m_tail.Paragraphs;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    for (const TextRun& run : paragraphs[i].Runs)
      if (!run.Text.empty()) m_tables.Add(run.Font);
    // The last break is not noted yet: the next group continues that paragraph, and its break
    // counts once another paragraph follows.
    if (i + 1 < paragraphs.size()) m_tables.Add(paragraphs[i].BreakFont);
    m_document.Paragraphs.push_back(std::move(paragraphs[i]));
  }
}

void DocumentAssembler::AppendParagraph(Paragraph paragraph) {
  const Paragraph& last = m_document.Paragraphs.back();
  // An open paragraph without text is replaced, so no blank line appears before the new one. An
  // empty list of runs counts as without text too.
  if (std::all_of(last.Runs.begin(), last.Runs.end(),
                  [](const TextRun& run) { return run.Text.empty(); }))
    m_document.Paragraphs.pop_back();
  for (const TextRun& run : paragraph.Runs)
    if (!run.Text.empty()) m_tables.Add(run.Font);
  m_tables.Add(paragraph.BreakFont);
  m_document.Paragraphs.push_back(std::move(paragraph));
  // Opens a fresh paragraph, so that a later AppendGroup does not continue the one just added.
  Paragraph next;
  next.BreakFont = m_defaultFont;
  m_document.Paragraphs.push_back(std::move(next));
}

// Moves out all paragraphs but the last, which the next group may still extend. The list must not
// be empty, since end() - 1 is taken.
std::vector<Paragraph> DocumentAssembler::TakeFinishedParagraphs() {
  auto& paragraphs = m_document.Paragraphs;
  std::vector<Paragraph> finished(std::make_move_iterator(paragraphs.begin()),
                                  std::make_move_iterator(paragraphs.end() - 1));
  paragraphs.erase(paragraphs.begin(), paragraphs.end() - 1);
  return finished;
}

void DocumentAssembler::AppendArticle(std::int32_t numArti, std::string_view desArti,
                                      std::string_view testomemo) {
  AppendGroup(HeadingGroup(numArti, desArti));
  AppendGroup(TextGroup(testomemo));
}

bool AssembleDocument(Table& table, RichText& document, const TFontParams& defaultFont,
                      const AssemblyProgress& onProgress, ArticleStamps* stamps) {
  table.First();
  const int count = table.RecordCount();
  Field& numArti = table.FieldByName("NumArti");
  Field& desArti = table.FieldByName("DesArti");
  Field& testomemo = table.FieldByName("testomemo");
  DocumentAssembler assembler(defaultFont);
  // Collected aside and handed over only on success, so a cancelled or failed run leaves the
  // caller's stamps as they were.
  ArticleStamps stamped;
  try {
    // Counts the records instead of testing for the end: the last Next leaves the table on
    // its last record.
    for (int i = 0; i < count; ++i) {
      // Title and text are read once, so the stamp describes exactly what went into the document.
      const std::string title = desArti.AsString();
      const std::string text = testomemo.AsString();
      assembler.AppendArticle(numArti.AsInteger(), title, text);
      if (stamps)
        stamped.push_back(StampArticle(table.CurrentRowId(), numArti.AsString(), title, text));
      table.Next();
      // A false from the callback cancels, even after the last record, and leaves `document`
      // untouched.
      if (onProgress && !onProgress(i + 1, count)) return false;
    }
  } catch (...) {
    // On an exception the caller gets what the assembler holds at that point, then the exception
    // itself.
    document = assembler.TakeDocument();
    throw;
  }
  document = assembler.TakeDocument();
  if (stamps) *stamps = std::move(stamped);
  return true;
}

// Passes finished paragraphs to the writer after each article, so the document does not build up
// in memory. `write` gets its first bytes in Finish; a failure before that leaves the output
// empty.
int AssembleDocumentTo(Table& table, const std::function<void(std::string_view)>& write,
                       const TFontParams& defaultFont) {
  table.First();
  const int count = table.RecordCount();
  Field& numArti = table.FieldByName("NumArti");
  Field& desArti = table.FieldByName("DesArti");
  Field& testomemo = table.FieldByName("testomemo");
  DocumentAssembler assembler(defaultFont);
  RtfStreamWriter writer(write);
  for (int i = 0; i < count; ++i) {
    assembler.AppendArticle(numArti.AsInteger(), desArti.AsString(), testomemo.AsString());
    for (Paragraph& paragraph : assembler.TakeFinishedParagraphs()) writer.Add(std::move(paragraph));
    table.Next();
  }
  // The paragraph still open after the last article goes in here and becomes the writer's last,
  // without a break.
  RichText last = assembler.TakeDocument();
  for (Paragraph& paragraph : last.Paragraphs) writer.Add(std::move(paragraph));
  writer.Finish();
  return count;
}

// The multiplication between parts makes their order count, so swapping title and text normally
// changes the digest. std::hash is only sure to repeat within one run of the program, so stamps
// must not be stored and compared later.
ArticleStamp StampArticle(std::int64_t rowId, std::string_view numArti, std::string_view desArti,
                          std::string_view testomemo) {
  const std::hash<std::string_view> hash;
  std::size_t digest = hash(numArti);
  for (std::string_view part : {desArti, testomemo})
    digest = digest * 1099511628211u ^ (hash(part) + part.size());
  return {rowId, std::string(numArti), digest};
}

ArticleStamps StampArticles(Table& table) {
  table.First();
  const int count = table.RecordCount();
  Field& numArti = table.FieldByName("NumArti");
  Field& desArti = table.FieldByName("DesArti");
  Field& testomemo = table.FieldByName("testomemo");
  ArticleStamps stamps;
  stamps.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    stamps.push_back(StampArticle(table.CurrentRowId(), numArti.AsString(), desArti.AsString(),
                                  testomemo.AsString()));
    table.Next();
  }
  return stamps;
}

// Lists new and changed articles in the order of `now`, then removed ones in the order of `then`.
// Records are matched by row id, so a renumbered article appears once, under its new number.
std::vector<std::string> ChangedArticles(const ArticleStamps& then, const ArticleStamps& now) {
  std::unordered_map<std::int64_t, std::size_t> digestThen;
  for (const ArticleStamp& stamp : then) digestThen[stamp.RowId] = stamp.Digest;
  std::unordered_set<std::int64_t> rowsNow;
  std::vector<std::string> numbers;
  auto note = [&](const std::string& number) {
    // An article without a number is shown as "?", and several of them share one entry.
    const std::string shown = number.empty() ? "?" : number;
    if (std::find(numbers.begin(), numbers.end(), shown) == numbers.end()) numbers.push_back(shown);
  };
  for (const ArticleStamp& stamp : now) {
    rowsNow.insert(stamp.RowId);
    const auto found = digestThen.find(stamp.RowId);
    if (found == digestThen.end() || found->second != stamp.Digest) note(stamp.Number);
  }
  for (const ArticleStamp& stamp : then)
    if (!rowsNow.count(stamp.RowId)) note(stamp.Number);
  return numbers;
}

}  // namespace pattario
