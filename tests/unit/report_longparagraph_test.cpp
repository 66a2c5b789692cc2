// A paragraph far longer than a page: laid out in pieces it gives the lines that one layout of
// the whole paragraph gives, and split across pages it loses no word.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/report/export.h"
#include "platform/report/report.h"
#include "platform/report/textlayout.h"
#include "platform/rtf/rtf.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "tests/unit/report_memory_source.h"
#include "tests/unit/report_pdf.h"

namespace {

using namespace pattario::report;
using pattario::fsBold;
using pattario::fsItalic;
using pattario::Paragraph;
using pattario::TFontParams;
using pattario::TParaAlignment;
using pattario::testing::MemorySource;
using pattario::testing::Quote;
using pattario::testing::RunCommand;
using pattario::testing::TempDir;

// Numbered words, so that a lost or repeated stretch shows; accented letters and the euro sign
// make characters of two and three bytes.
std::vector<std::string> Words(std::size_t characters) {
  std::vector<std::string> words;
  std::size_t length = 0;
  for (int i = 0; length < characters; ++i) {
    std::string word = i % 7 == 0 ? "città" + std::to_string(i) : "parola" + std::to_string(i);
    if (i % 11 == 0) word += "€";
    length += word.size() + 1;
    words.push_back(std::move(word));
  }
  return words;
}

struct LongParagraphCase {
  const char* name;
  TParaAlignment alignment;
  std::size_t characters;
  std::size_t runLength;     // characters per run, alternately plain, bold and italic
  bool blanks;               // false: one endless word, broken between characters
};

Paragraph LongParagraph(const LongParagraphCase& c) {
  std::string text;
  if (c.blanks) {
    for (const std::string& word : Words(c.characters)) text += word + " ";
  } else {
    for (std::size_t i = 0; text.size() < c.characters; ++i) text += static_cast<char>('a' + i % 26);
  }
  Paragraph paragraph;
  paragraph.Alignment = c.alignment;
  const pattario::TFontStyles styles[] = {0, fsBold, fsItalic};
  for (std::size_t start = 0, i = 0; start < text.size(); ++i) {
    std::size_t end = std::min(text.size(), start + c.runLength);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) ++end;
    TFontParams font;
    font.Style = styles[i % 3];
    paragraph.Runs.push_back({text.substr(start, end - start), font});
    start = end;
  }
  return paragraph;
}

class LongParagraphTest : public ::testing::TestWithParam<LongParagraphCase> {};

TEST_P(LongParagraphTest, PiecesGiveTheLinesOfTheWholeParagraph) {
  const LongParagraphCase& c = GetParam();
  Paragraph paragraph = LongParagraph(c);
  Font font{"Sans", 16, clBlack, 0};
  ParagraphLayout whole(paragraph, font, 718, false, LayoutPieces::Never);
  ParagraphLayout pieces(paragraph, font, 718, false, LayoutPieces::Always);
  ASSERT_GT(whole.Lines().size(), 100u);
  ASSERT_EQ(pieces.Lines().size(), whole.Lines().size());
  for (std::size_t i = 0; i < whole.Lines().size(); ++i) {
    const LineMetrics& expected = whole.Lines()[i];
    const LineMetrics& actual = pieces.Lines()[i];
    ASSERT_EQ(actual.Start, expected.Start) << "line " << i;
    ASSERT_EQ(actual.Length, expected.Length) << "line " << i;
    ASSERT_EQ(actual.Top, expected.Top) << "line " << i;
    ASSERT_EQ(actual.Bottom, expected.Bottom) << "line " << i;
    ASSERT_EQ(actual.Baseline, expected.Baseline) << "line " << i;
    ASSERT_EQ(actual.X, expected.X) << "line " << i;
  }
  EXPECT_EQ(pieces.Width(), whole.Width());
  EXPECT_EQ(pieces.Height(), whole.Height());
  EXPECT_EQ(pieces.Text(), whole.Text());
  // What a page exports of it is the same in both.
  int half = static_cast<int>(whole.Lines().size() / 2);
  EXPECT_EQ(pieces.Slice(half, 40), whole.Slice(half, 40));
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, LongParagraphTest,
    ::testing::Values(LongParagraphCase{"LeftWordsInFewRuns", pattario::paLeft, 200000, 20000, true},
                      LongParagraphCase{"JustifiedWordsInFewRuns", pattario::paJustify, 200000,
                                        25000, true},
                      LongParagraphCase{"CentredWordsInManyRuns", pattario::paCenter, 60000, 37,
                                        true},
                      LongParagraphCase{"RightOneEndlessWord", pattario::paRight, 100000, 5000,
                                        false}),
    [](const auto& test) { return std::string(test.param.name); });

// A detail band holding one long RTF paragraph, printed to PDF: every word comes back from
// pdftotext, once and in order, across all the pages it fills.
TEST(LongParagraphReportTest, PagesOfOneParagraphLoseNoWord) {
  std::vector<std::string> words = Words(200000);
  pattario::RichText text;
  Paragraph paragraph;
  for (std::size_t i = 0; i < words.size(); i += 500) {
    std::string run;
    for (std::size_t j = i; j < std::min(words.size(), i + 500); ++j) run += words[j] + " ";
    TFontParams font;
    font.Style = (i / 500) % 2 ? fsBold : 0;
    paragraph.Runs.push_back({run, font});
  }
  text.Paragraphs.push_back(paragraph);
  MemorySource source({{{"body", pattario::WriteRtf(text)}}});
  Report report;
  report.Name = "Lungo";
  report.DataSource = &source;
  report.BaseFont = {"Sans", 16, clBlack, 0};
  Band& detail = report.Add({"Detail", BandType::Detail, 20});
  detail.AutoSize = true;
  detail.Add({"Body", ControlKind::DataRichText, 0, 0, 718, 19}).DataField = "body";

  auto prepared = report.Prepare();
  ASSERT_TRUE(prepared);
  ASSERT_GT(prepared->Pages.size(), 40u);
  TempDir dir("longparagraph");
  std::string pdf = dir.File("lungo.pdf");
  ExportPdf(*prepared, pdf);
  auto extracted = RunCommand("pdftotext -enc UTF-8 " + Quote(pdf) + " -");
  std::istringstream tokens(extracted.output);
  std::vector<std::string> read;
  for (std::string token; tokens >> token;) read.push_back(token);
  ASSERT_EQ(read.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) ASSERT_EQ(read[i], words[i]) << "word " << i;
}

}  // namespace
