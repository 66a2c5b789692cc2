#pragma once
// The whole-document assembly of the preview window, without a display: for every article
// record in the table's order, a centred heading "Art. " + number + three blanks + title and
// the article's stored text testomemo, as one rich text.
//
// Each article appends two groups of RTF to the document, the heading group and the text
// group, each read as if appended to the export of the document built so far (AppendRtf):
// the same content that exporting the editor, appending the group and importing the result,
// twice per article, gives — without handing the whole document through the export and the
// import at every step, so the time grows with the size of the document, not its square.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtf/exporttables.h"
#include "platform/rtf/richtext.h"
#include "platform/rtf/rtf.h"

namespace pattario {

class Table;

// The heading group's first piece: font 0, 11 points, underline off; paragraph settings
// reset, centred, left indent 0, line spacing 200/240.
inline constexpr std::string_view kHeadingStart = "\\f0\\fs22\\ulnone \\pard\\qc\\li0\\sl200\\slmult1 ";
// Ends the heading's paragraph and the text's last paragraph: font 0, 10 points.
inline constexpr std::string_view kParagraphEnd = "\\f0\\fs20 \\par ";
// The blanks between number and title.
inline constexpr std::string_view kCaptionSeparator = "   ";

// Text written as RTF text, so that it reads back as typed: backslash and braces escaped,
// a tab as "\tab ", every character from code 127 up (and every other control character)
// as "\u" with its UTF-16 code and one blank, as the export writes them. A line break
// becomes a blank: a heading is one line. Invalid UTF-8 bytes are taken as code page 1252.
std::string RtfText(std::string_view text);

// The heading group of one article: the first piece, "Art. ", the number in decimal, three
// blanks, the title as RTF text, the paragraph end.
std::string HeadingGroup(std::int32_t numArti, std::string_view desArti);

// The text group of one article: the stored text as it is, then the paragraph end.
std::string TextGroup(std::string_view testomemo);

// What the editor holds once cleared: one empty paragraph.
RichText ClearedDocument(const TFontParams& defaultFont = RtfDefaultFont());

// Builds the document group by group, starting from the cleared editor. Each group is read as
// AppendRtf reads it — as if appended to the export of the document so far — but AppendRtf is
// handed only the document's last paragraph and the export tables of the whole document, kept
// up as it grows: a group costs its own length and the size of the tables, not the size of the
// document.
class DocumentAssembler {
 public:
  explicit DocumentAssembler(const TFontParams& defaultFont = RtfDefaultFont());

  void AppendGroup(std::string_view rtf);
  // Appends a paragraph made in the model (a heading of the published document): it takes the
  // place of the last paragraph when that holds no text, and an empty paragraph follows it, so
  // that the next group starts on a line of its own.
  void AppendParagraph(Paragraph paragraph);
  // The heading group, then the text group.
  void AppendArticle(std::int32_t numArti, std::string_view desArti, std::string_view testomemo);

  // Hands over every paragraph but the last, which the next group may continue: the document
  // then holds its last paragraph only (the tables still know the paragraphs handed over).
  std::vector<Paragraph> TakeFinishedParagraphs();

  const RichText& Document() const { return m_document; }
  // Hands the document over; the assembler is spent.
  RichText TakeDocument() { return std::move(m_document); }

 private:
  TFontParams m_defaultFont;
  RichText m_document;
  rtf::ExportTables m_tables;  // the export tables of m_document, kept up as it grows
  RichText m_tail;             // reused: the document's last paragraph, then the group's
};

// The assembly over the article table (fields NumArti, DesArti, testomemo):
// moves to the first record (which resolves a pending record: posted when changed, dropped
// when not), empties the document, appends every article in the table's order, visiting as
// many records as the table counts, and leaves the table on its last record.
// `defaultFont` is the editor's font for text that names none.
// A failure of the table propagates: when the first record cannot be reached the document is
// left as it was, later it holds what was built so far.
// `onProgress`, when given, hears after each article how many are done of how many; its false
// stops the assembly, which then answers false and leaves the document as it was (the table
// stays where the walk had come).
// `stamps`, when given, receives the stamp of every article put into the document.
struct ArticleStamp;
using ArticleStamps = std::vector<ArticleStamp>;
using AssemblyProgress = std::function<bool(int done, int count)>;
bool AssembleDocument(Table& table, RichText& document,
                      const TFontParams& defaultFont = RtfDefaultFont(),
                      const AssemblyProgress& onProgress = {}, ArticleStamps* stamps = nullptr);

// The same assembly written out as the export form while it goes, for a document of any size:
// `write` receives, in pieces, the bytes WriteRtf gives for AssembleDocument's document, while
// one article's paragraphs are held at a time (RtfStreamWriter: nothing is written before the
// walk's end). Returns the number of articles; a failure of the table propagates.
int AssembleDocumentTo(Table& table, const std::function<void(std::string_view)>& write,
                       const TFontParams& defaultFont = RtfDefaultFont());

// What one article gave the document (its row, its number as text, and a digest of number,
// title and text), so that a document touched up since can tell which articles changed after
// it was built.
struct ArticleStamp {
  std::int64_t RowId = 0;
  std::string Number;
  std::size_t Digest = 0;
};
ArticleStamp StampArticle(std::int64_t rowId, std::string_view numArti, std::string_view desArti,
                          std::string_view testomemo);
// Walks the table as the assembly does (first to last, leaving it on the last record) and
// stamps every article.
ArticleStamps StampArticles(Table& table);
// The numbers of the articles changed, added or removed between two stampings: in the order of
// `now`, then the removed ones; each number once.
std::vector<std::string> ChangedArticles(const ArticleStamps& then, const ArticleStamps& now);

}  // namespace pattario
