#include "preview/assembly.h"

#include "platform/data/table.h"
#include "platform/rtf/exporttables.h"
#include "platform/rtf/rtf.h"
#include "prep/oneline.h"
#include "reports/caption.h"

namespace pattario {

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

void DocumentAssembler::AppendGroup(std::string_view rtf) {
  // The group continues the document's last paragraph; its numbers mean those of the whole
  // document's export tables.
  m_tail.Paragraphs.clear();
  m_tail.Paragraphs.push_back(std::move(m_document.Paragraphs.back()));
  m_document.Paragraphs.pop_back();

  AppendRtf(m_tail, rtf, m_tables, m_defaultFont);

  // Back into the document, noting in the export's order (runs, then the break of every
  // paragraph but the last) what the continued paragraph and the new ones bring.
  auto& paragraphs = m_tail.Paragraphs;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    for (const TextRun& run : paragraphs[i].Runs)
      if (!run.Text.empty()) m_tables.Add(run.Font);
    if (i + 1 < paragraphs.size()) m_tables.Add(paragraphs[i].BreakFont);
    m_document.Paragraphs.push_back(std::move(paragraphs[i]));
  }
}

void DocumentAssembler::AppendArticle(std::int32_t numArti, std::string_view desArti,
                                      std::string_view testomemo) {
  AppendGroup(HeadingGroup(numArti, desArti));
  AppendGroup(TextGroup(testomemo));
}

bool AssembleDocument(Table& table, RichText& document, const TFontParams& defaultFont,
                      const AssemblyProgress& onProgress) {
  table.First();
  const int count = table.RecordCount();
  Field& numArti = table.FieldByName("NumArti");
  Field& desArti = table.FieldByName("DesArti");
  Field& testomemo = table.FieldByName("testomemo");
  DocumentAssembler assembler(defaultFont);
  try {
    // Counts the records instead of testing for the end: the last Next leaves the table on
    // its last record.
    for (int i = 0; i < count; ++i) {
      assembler.AppendArticle(numArti.AsInteger(), desArti.AsString(), testomemo.AsString());
      table.Next();
      if (onProgress && !onProgress(i + 1, count)) return false;
    }
  } catch (...) {
    document = assembler.TakeDocument();
    throw;
  }
  document = assembler.TakeDocument();
  return true;
}

}  // namespace pattario
