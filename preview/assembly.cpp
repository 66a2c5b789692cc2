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

void DocumentAssembler::Note(const TFontParams& font) {
  bool brings = m_fontNames.insert(font.Name).second;
  if (rtf::Rgb(font.Color) != 0) brings |= m_colours.insert(rtf::Rgb(font.Color)).second;
  if (font.HasBkClr) brings |= m_colours.insert(rtf::Rgb(font.BkColor)).second;
  if (brings) m_tableRecords.push_back(font);
}

void DocumentAssembler::AppendGroup(std::string_view rtf) {
  // The tail: one paragraph whose runs carry the table records (its break repeats the last
  // of them, so it brings nothing), then the document's last paragraph, which the group
  // continues. Its export has the whole document's tables.
  m_tail.Paragraphs.clear();
  if (!m_tableRecords.empty()) {
    Paragraph& records = m_tail.Paragraphs.emplace_back();
    for (const TFontParams& font : m_tableRecords) records.Runs.push_back(TextRun{"x", font});
    records.BreakFont = m_tableRecords.back();
  }
  const std::size_t continued = m_tail.Paragraphs.size();
  m_tail.Paragraphs.push_back(std::move(m_document.Paragraphs.back()));
  m_document.Paragraphs.pop_back();

  AppendRtf(m_tail, rtf, m_defaultFont);

  // Back into the document, noting in the export's order (runs, then the break of every
  // paragraph but the last) what the continued paragraph and the new ones bring.
  auto& paragraphs = m_tail.Paragraphs;
  for (std::size_t i = continued; i < paragraphs.size(); ++i) {
    for (const TextRun& run : paragraphs[i].Runs)
      if (!run.Text.empty()) Note(run.Font);
    if (i + 1 < paragraphs.size()) Note(paragraphs[i].BreakFont);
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
