// Large texts through the reader: neighbouring runs of equal records become one as they are
// read (a text of a million such runs is one run, not a million), unequal ones stay apart, and
// a document of megabytes comes back from the writer byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/documents.h"

namespace {

using namespace pattario;
using namespace pattario::testing;

// The outer group is left open: each use appends a body and the closing brace. Fonts 0 and 1 name
// the same family on purpose. The colour table starts with an empty entry, so index 0 is the
// automatic colour, 1 is black and 2 is red.
const std::string kHeader =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 FreeSans;}{\\f1 FreeSans;}{\\f2 Arial;}}"
    "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}";

// A body to put after kHeader and the runs it must give. The outer vector has one entry for each
// paragraph, so only the case with a \par has two.
struct MergeCase {
  const char* name;
  std::string body;
  std::vector<std::vector<TextRun>> expected;  // the runs of each paragraph
};

TEST(RtfLargeTextTest, EqualNeighbouringRunsBecomeOneAndUnequalOnesStay) {
  const TFontParams plain = kFreeSans10;
  const TFontParams bold = Font("FreeSans", 10, fsBold);
  // What counts is the record in force and not how it was written: \b0 where nothing is bold,
  // \fs20 where the size is already 10, or black by index all leave the record equal, and the runs
  // join. \fs counts half-points, so \fs22 is size 11 and stays apart. Colours are held with red
  // in the low byte, hence 0x0000FF for \red255.
  const std::vector<MergeCase> cases = {
      {"groups of the same record", "{\\b0 a}{\\b0 b}{\\b0 c}", {{{"abc", plain}}}},
      {"bold groups", "{\\b a}{\\b b}", {{{"ab", bold}}}},
      {"bold switched off and on again", "\\b a\\b0\\b b", {{{"ab", bold}}}},
      {"bold and not bold by turns", "{\\b a}{\\b0 b}{\\b c}", {{{"a", bold}, {"b", plain}, {"c", bold}}}},
      {"two font numbers of one family", "{\\f0 a}{\\f1 b}", {{{"ab", plain}}}},
      {"another family", "{\\f0 a}{\\f2 b}", {{{"a", plain}, {"b", Font("Arial", 10)}}}},
      {"black by index and automatic colour", "a{\\cf1 b}", {{{"ab", plain}}}},
      {"red", "a{\\cf2 b}", {{{"a", plain}, {"b", Font("FreeSans", 10, 0, 0x0000FF)}}}},
      {"the default size named", "a{\\fs20 b}", {{{"ab", plain}}}},
      {"another size", "a{\\fs22 b}", {{{"a", plain}, {"b", Font("FreeSans", 11)}}}},
      {"a skipped destination between", "a{\\*\\bkmkstart x}b", {{{"ab", plain}}}},
      {"an escaped character between", "a\\u224 b\\'e8c", {{{"a\xc3\xa0" "b\xc3\xa8" "c", plain}}}},
      {"merged after an unequal run", "{\\b a}{\\b0 b}{\\b0 c}", {{{"a", bold}, {"bc", plain}}}},
      {"never across a break", "{\\b a}\\par {\\b b}", {{{"a", bold}}, {{"b", bold}}}},
      {"empty groups leave nothing", "{\\b}{\\i}a{\\b }b", {{{"ab", plain}}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RichText document = ReadRtf(kHeader + c.body + "}");
    // Must stop on a wrong count, because the loop below uses the expected index on the paragraphs
    // that were read.
    ASSERT_EQ(document.Paragraphs.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(document.Paragraphs[i].Runs, c.expected[i]);
  }
}

TEST(RtfLargeTextTest, AMillionEqualRunsAreOneRunAndAMillionAlternatingOnesStayApart) {
  std::string equal = kHeader, alternating = kHeader;
  // Each pass adds two groups of one letter, so 500,000 passes give 1,000,000 runs. If all join,
  // one run holds 1,000,000 characters; if none do, the last run has index 999,999 and is a "b".
  for (int i = 0; i < 500000; ++i) {
    equal += "{\\b0 a}{\\b0 b}";
    alternating += "{\\b a}{\\b0 b}";
  }
  const RichText merged = ReadRtf(equal + "}");
  ASSERT_EQ(merged.Paragraphs.size(), 1u);
  ASSERT_EQ(merged.Paragraphs[0].Runs.size(), 1u);
  EXPECT_EQ(merged.Paragraphs[0].Runs[0].Text.size(), 1000000u);

  const RichText apart = ReadRtf(alternating + "}");
  ASSERT_EQ(apart.Paragraphs.size(), 1u);
  const RunList& runs = apart.Paragraphs[0].Runs;
  ASSERT_EQ(runs.size(), 1000000u);
  EXPECT_EQ(runs[0], (TextRun{"a", Font("FreeSans", 10, fsBold)}));
  EXPECT_EQ(runs[999999], (TextRun{"b", kFreeSans10}));
}

// About 8 MB: every alignment, accents beyond Latin-1 and the BMP, empty lines, escapes,
// background colours, and a paragraph of 100,000 alternating runs.
RichText LargeDocument() {
  const std::vector<TFontParams> fonts = {
      kFreeSans10, Font("FreeSans", 12, fsBold), Font("Arial", 11, fsItalic | fsUnderline, 0x0000C0),
      WithBackground(Font("Liberation Serif", 9), 0x00FFFF), WithScript(kFreeSans11, TVScriptPos::vpSuperScript)};
  const std::vector<std::string> words = {"L'appaltatore ", "\xc3\xa8 tenuto ", "a \xe2\x82\xac 1.250,00 ",
                                          "{graffe} e \\barra\\ ", "\ttab ", "\xf0\x9f\x93\x84 ", "citt\xc3\xa0. "};
  std::vector<Paragraph> paragraphs;
  for (int i = 0; i < 60000; ++i) {
    // One paragraph in 25 is empty. For i = 24, 49 and so on, i % 5 is 4, so these all take the
    // last font, the superscript one.
    if (i % 25 == 24) {
      paragraphs.push_back(Para({}, fonts[i % fonts.size()]));
      continue;
    }
    std::vector<TextRun> runs;
    // Fonts advance by one with each run, so neighbours differ and the reader cannot join them.
    // For i = 0 the six runs take fonts 0, 1, 2, 3, 4, 0. With seven words against five fonts, the
    // pairing of word and font shifts along the way.
    for (int r = 0; r < 6; ++r) runs.push_back({words[(i + r) % words.size()], fonts[(i + r) % fonts.size()]});
    // The font of the paragraph break is chosen apart from those of the runs, and the alignment
    // steps through the values 0 to 3.
    paragraphs.push_back(Para(runs, fonts[(i + 2) % fonts.size()], static_cast<TParaAlignment>(i % 4)));
  }
  std::vector<TextRun> alternating;
  for (int r = 0; r < 100000; ++r) alternating.push_back({r % 2 ? "b" : "a", fonts[r % 2]});
  // The last paragraph has no break after it and reads back with the default font there, so it is
  // given kFreeSans10. Another font would make the document read unequal to this one.
  paragraphs.push_back(Para(alternating, kFreeSans10, paJustify));
  return Doc(paragraphs);
}

TEST(RtfLargeTextTest, ALargeDocumentComesBackByteForByte) {
  const RichText document = LargeDocument();
  const std::string rtf = WriteRtf(document);
  // Guards the test's purpose: should the builder shrink, it fails here below 5 MiB (5,242,880
  // bytes).
  ASSERT_GT(rtf.size(), std::size_t{5} << 20);
  const RichText read = ReadRtf(rtf);
  // A plain truth check, since printing two unequal documents of this size would bury the failure.
  EXPECT_TRUE(read == document);
  const std::string again = WriteRtf(read);
  // Equal sizes are required before the next check, because std::mismatch is given no end for the
  // second text and would run past a shorter one. The message, and with it the search, is
  // evaluated only when the comparison fails.
  ASSERT_EQ(again.size(), rtf.size());
  EXPECT_TRUE(again == rtf) << "first difference at " << std::mismatch(rtf.begin(), rtf.end(), again.begin()).first - rtf.begin();
}

}  // namespace
