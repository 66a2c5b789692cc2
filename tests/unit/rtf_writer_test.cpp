// The writer's bytes for small documents: the export form that print preparation and the
// assembly work on.
#include <gtest/gtest.h>

#include "tests/support/documents.h"

namespace {

using namespace pattario;
using namespace pattario::testing;

// Pins down the bytes that WriteRtf makes of small documents, using one table of cases for several
// checks. The expected strings are put together from the constants here, so a change to the header
// or opening words shows up in nearly every case. The table is compared byte for byte, then
// against RtfStreamWriter fed a paragraph at a time, and then read back and compared with the
// normalized document.
const std::string kHeader = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0 ";
// The colour table opens with an empty entry, so real colours are numbered from 1 and \cf0 or \cb0
// goes back to none.
const std::string kFreeSansTables = "{\\fonttbl{\\f0\\fnil FreeSans;}}{\\colortbl ;}";
// Opening words of a left-aligned first paragraph. Other alignments put their word before the
// final space, so the alignment case spells the opening out itself.
const std::string kBody = "\\pard\\uc0\\plain\\uc0 ";

struct WriterCase {
  const char* name;
  RichText document;
  std::string expected;
};

std::vector<WriterCase> WriterCases() {
  // The low byte is red, so 0x0000FF comes out as \red255\green0\blue0.
  const TFontParams red = Font("FreeSans", 10, 0, 0x0000FF);
  const TFontParams bold = Font("FreeSans", 10, fsBold);
  const TFontParams italicUnderline = Font("FreeSans", 10, fsItalic | fsUnderline);
  const TFontParams strike = Font("FreeSans", 10, fsStrikeOut);
  return {
      {"EmptyDocument", Doc({}), kHeader + "{\\fonttbl}{\\colortbl ;}" + kBody + "}"},
      {"OneRun", Doc({Para({{"Oneri", kFreeSans10}})}), kHeader + kFreeSansTables + kBody + "\\f0\\fs20 Oneri}"},
      {"EscapesFrom127Up",
       Doc({Para({{"citt\u00e0 di, perch\u00e9 5 \u20ac \u201cs\u00ec\u201d \u2018x\u2019 \x7f", kFreeSans10}})}),
       kHeader + kFreeSansTables + kBody +
           "\\f0\\fs20 citt\\u224  di, perch\\u233  5 \\u8364  \\u8220 s\\u236 \\u8221  \\u8216 x\\u8217  \\u127 }"},
      {"BackslashBracesTab", Doc({Para({{"a\\b{c}\td", kFreeSans10}})}),
       kHeader + kFreeSansTables + kBody + "\\f0\\fs20 a\\\\b\\{c\\}\\tab d}"},
      {"CodesAbove32767AreNegativeAndBeyondTheBmpArePairs",
       Doc({Para({{"\u7fff\u8000\ufffd\U0001F600", kFreeSans10}})}),
       kHeader + kFreeSansTables + kBody + "\\f0\\fs20 \\u32767 \\u-32768 \\u-3 \\u-10179 \\u-8704 }"},
      {"ControlCharactersAreEscapesAndInvalidUtf8IsCodePage1252",
       Doc({Para({{"a\x01" "b\xe8", kFreeSans10}})}),
       kHeader + kFreeSansTables + kBody + "\\f0\\fs20 a\\u1 b\\u232 }"},
      {"EmptyLineSequence",
       Doc({Para({{"x", kFreeSans11}}, kFreeSans11), Para({{" ", kArial10}}, kFreeSans11),
            Para({{"y", kFreeSans11}})}),
       kHeader + "{\\fonttbl{\\f0\\fnil FreeSans;}{\\f1\\fnil Arial;}}{\\colortbl ;}" + kBody +
           "\\f0\\fs22 x\\par \\f1\\fs20  \\f0\\fs22 \\par \\f0\\fs22 y}"},
      {"EmptyParagraphWritesItsBreakFont",
       Doc({Para({{"a", kFreeSans10}}), Para({}, kFreeSans11), Para({{"b", kFreeSans10}})}),
       kHeader + kFreeSansTables + kBody + "\\f0\\fs20 a\\par \\f0\\fs22 \\par \\f0\\fs20 b}"},
      {"StyleWordsSayWhatChanged",
       Doc({Para({{"b", bold}, {"iu", italicUnderline}, {"s", strike}, {"p", kFreeSans10}})}),
       kHeader + kFreeSansTables + kBody +
           "\\f0\\fs20\\b b\\f0\\fs20\\b0\\i\\ul iu\\f0\\fs20\\i0\\ulnone\\strike s\\f0\\fs20\\strike0 p}"},
      {"ColoursAndBackground",
       Doc({Para({{"r", red},
                  {"y", WithBackground(kFreeSans10, 0x00FFFF)},
                  {"k", WithBackground(kFreeSans10, 0)},
                  {"n", kFreeSans10}})}),
       kHeader + "{\\fonttbl{\\f0\\fnil FreeSans;}}{\\colortbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;"
                 "\\red0\\green0\\blue0;}" +
           kBody + "\\f0\\fs20\\cf1 r\\f0\\fs20\\cf0\\cb2 y\\f0\\fs20\\cb3 k\\f0\\fs20\\cb0 n}"},
      {"SuperAndSubscript",
       Doc({Para({{"m", kFreeSans10},
                  {"2", WithScript(kFreeSans10, TVScriptPos::vpSuperScript)},
                  {"i", WithScript(kFreeSans10, TVScriptPos::vpSubScript)},
                  {".", kFreeSans10}})}),
       kHeader + kFreeSansTables + kBody +
           "\\f0\\fs20 m\\f0\\fs20\\super 2\\f0\\fs20\\sub i\\f0\\fs20\\nosupersub .}"},
      {"AlignmentAfterPardWhenItChanges",
       Doc({Para({{"c", kFreeSans10}}, kFreeSans10, paCenter), Para({{"c2", kFreeSans10}}, kFreeSans10, paCenter),
            Para({{"r", kFreeSans10}}, kFreeSans10, paRight), Para({{"j", kFreeSans10}}, kFreeSans10, paJustify),
            Para({{"l", kFreeSans10}}, kFreeSans10, paLeft)}),
       kHeader + kFreeSansTables + "\\pard\\uc0\\plain\\uc0\\qc \\f0\\fs20 c\\par \\f0\\fs20 c2\\par \\pard\\uc0\\qr "
                                   "\\f0\\fs20 r\\par \\pard\\uc0\\qj \\f0\\fs20 j\\par \\pard\\uc0 \\f0\\fs20 l}"},
      {"NeighbouringRunsOfOneRecordShareTheirWords",
       Doc({Para({{"a", kFreeSans10}, {"b", kFreeSans10}, {"", kArial10}})}),
       kHeader + kFreeSansTables + kBody + "\\f0\\fs20 ab}"},
      {"FontNamesAreEscaped", Doc({Para({{"x", Font("Caf\u00e9;{1}", 12)}})}),
       kHeader + "{\\fonttbl{\\f0\\fnil Caf\\u233 \\u59 \\{1\\};}}{\\colortbl ;}" + kBody + "\\f0\\fs24 x}"},
  };
}

TEST(RtfWriterTest, WritesTheExportFormByteForByte) {
  for (const WriterCase& c : WriterCases()) EXPECT_EQ(WriteRtf(c.document), c.expected) << c.name;
}

// Handed over a paragraph at a time, in pieces: the same bytes, page breaks and a break font
// met first at a paragraph's end included.
TEST(RtfWriterTest, StreamedWritingGivesTheSameBytes) {
  std::vector<WriterCase> cases = WriterCases();
  RichText pages = Doc({Para({{"uno", kFreeSans10}}), Para({{"due", Font("Arial", 12, 0, 0x00FF00)}}),
                        Para({{"tre", kFreeSans10}})});
  // This font and its colour occur in no run, so the writer must collect them from the break for
  // its tables.
  pages.Paragraphs[0].BreakFont = Font("Liberation Serif", 9, fsBold, 0x0000FF);
  pages.Paragraphs[1].PageBreakBefore = true;
  pages.Paragraphs[2].PageBreakBefore = true;
  pages.Paragraphs[2].Alignment = paJustify;
  // The expected text stays empty because this test compares with WriteRtf and never looks at that
  // field.
  cases.push_back({"PageBreaks", pages, ""});
  cases.push_back({"NoParagraph", RichText{}, ""});
  for (const WriterCase& c : cases) {
    std::string streamed;
    // The callback copies each piece at once, so the view need not outlive the call.
    RtfStreamWriter writer([&](std::string_view piece) { streamed += piece; });
    for (const Paragraph& paragraph : c.document.Paragraphs) writer.Add(paragraph);
    // The font and colour tables stand before the body and are complete only once the last
    // paragraph has been added.
    EXPECT_EQ(streamed, "") << c.name;  // nothing before the end: the header comes first
    // Needed even when no paragraph was added: the NoParagraph case gets its whole text from this
    // call.
    writer.Finish();
    EXPECT_EQ(streamed, WriteRtf(c.document)) << c.name;
  }
}

TEST(RtfWriterTest, WritesEveryDocumentItReadsBackUnchanged) {
  for (const WriterCase& c : WriterCases()) {
    RichText expected = c.document;
    // Some cases hold neighbouring runs of equal format, an empty run or invalid UTF-8, which
    // reading cannot give back as they were. Normalize brings the expected document to the form
    // the reader produces.
    Normalize(expected);
    EXPECT_EQ(ReadRtf(WriteRtf(c.document)), expected) << c.name;
  }
}

TEST(RtfWriterTest, NoDocumentHasNoParagraphAndIsWrittenAsOneEmptyParagraph) {
  // Both give the header, empty tables and the opening words, with no \par.
  EXPECT_EQ(WriteRtf(RichText{}), WriteRtf(Doc({})));
}

}  // namespace
