// Inputs that crash, hang or exhaust other readers: each must be read quickly and whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/documents.h"

namespace {

using namespace pattario;
using namespace pattario::testing;

// Feeds the RTF readers texts that are extreme in depth, length or number range, and checks the
// text, fonts and runs that come out. Most inputs are built in memory; the fuzz test reads its own
// from a fixtures folder. Where stability matters, the result also goes through WriteRtf and back.
// The last test uses ReadRtfWithin, where limits on paragraphs, runs, characters or bytes decide
// whether the model is kept. The tests share no state, so their order does not matter.
std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(RtfRobustnessTest, AMillionNestedGroups) {
  const std::size_t n = 1000000;
  // The x sits at the bottom of the nest and the y comes after all n groups have closed, so both
  // the way down and the way back are checked.
  EXPECT_EQ(JoinedText(ReadRtf("{\\rtf1 " + std::string(n, '{') + "x" + std::string(n, '}') + "y}")), "xy");
  // every level changes the state, so none can share its saved copy
  const RichText alternating = ReadRtf("{\\rtf1 " + Repeat("{\\b{\\b0", n / 2) + "x" + std::string(n, '}') + "y}");
  EXPECT_EQ(JoinedText(alternating), "xy");
  // The innermost group ends in \b0 and the y stands in the outer group, which never set bold, so
  // both letters have style 0.
  EXPECT_EQ(alternating.Paragraphs[0].Runs[0].Font.Style, 0);
  EXPECT_EQ(JoinedText(ReadRtf("{\\rtf1 a" + std::string(n, '{'))), "a");  // never closed
  // Extra closing braces match no open group: they are passed over, and the text after them still
  // counts.
  EXPECT_EQ(JoinedText(ReadRtf("{\\rtf1 a}" + std::string(n, '}') + "b")), "ab");
}

TEST(RtfRobustnessTest, AFontTableOfFortyThousandFonts) {
  std::string text = "{\\rtf1{\\fonttbl";
  for (int i = 0; i < 40000; ++i) text += "{\\f" + std::to_string(i) + "\\fnil Font" + std::to_string(i) + ";}";
  // Numbers above 32767 must still find their font. 40000 is one past the last one defined, so z
  // falls back to FreeSans; three different fonts make three runs.
  text += "}\\f39999 x\\f32761 y\\f40000 z}";
  const RichText document = ReadRtf(text);
  ASSERT_EQ(document.Paragraphs[0].Runs.size(), 3u);
  EXPECT_EQ(document.Paragraphs[0].Runs[0].Font.Name, "Font39999");
  EXPECT_EQ(document.Paragraphs[0].Runs[1].Font.Name, "Font32761");
  EXPECT_EQ(document.Paragraphs[0].Runs[2].Font.Name, "FreeSans");
}

TEST(RtfRobustnessTest, HugeAndNegativeParameters) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"{\\rtf1\\fs99999999999999999999 a\\fs-2147483648 b}", "ab"},
      {"{\\rtf1\\uc2147483647 \\u224 abc}d", "\u00e0d"},
      {"{\\rtf1\\uc-5 \\u224 a}", "\u00e0a"},
      {"{\\rtf1 \\u2147483647 \\u-2147483648 \\u99999999999999 x}", "\ufffd\ufffd\ufffdx"},
      {"{\\rtf1 a\\bin-5 b}", "ab"},
      {"{\\rtf1 a\\bin99999999999 b}", "a"},
      {"{\\rtf1 a\\bin4294967296 b}", "a"},
      {"{\\rtf1{\\fonttbl{\\f-7 A;}{\\f2147483647 B;}}\\f-7 a\\f2147483647 b\\cf-1 c\\cb99999999999 d}", "abcd"},
      {"{\\rtf1{\\colortbl;\\red-5\\green999\\blue99999999999;}\\cf1 a}", "a"},
      {"{\\rtf1\\ansicpg-1 \\'e8\\ansicpg99999999999 \\'e8}", "\u00e8\u00e8"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinedText(ReadRtf(c.input)), c.expected) << c.input;
  EXPECT_EQ(ReadRtf("{\\rtf1\\fs99999999999999999999 a}").Paragraphs[0].Runs[0].Font.Size, 1638);
  // Each component is held to 0..255, so -5, 999 and 300 become 0, 255 and 255. Red is the low
  // byte and blue the high one, hence 0xFFFF00.
  EXPECT_EQ(ReadRtf("{\\rtf1{\\colortbl;\\red-5\\green999\\blue300;}\\cf1 a}").Paragraphs[0].Runs[0].Font.Color,
            0xFFFF00u);
}

TEST(RtfRobustnessTest, NulBytesInvalidUtf8AndLongWords) {
  std::string noise;
  for (int i = 0; i < 256; ++i) noise += static_cast<char>(i);
  const RichText document = ReadRtf("{\\rtf1 " + Repeat(noise, 100) + "}");
  for (const Paragraph& paragraph : document.Paragraphs)
    for (const TextRun& run : paragraph.Runs) {
      EXPECT_EQ(run.Text.find('\0'), std::string::npos);
      EXPECT_EQ(ReadRtf(WriteRtf(document)), document);
    }
  EXPECT_EQ(JoinedText(ReadRtf("{\\rtf1 a\\" + std::string(1000000, 'q') + " b}")), "ab");
  EXPECT_EQ(JoinedText(ReadRtf("{\\rtf1 a\\b" + std::string(1000000, '9') + " b}")), "ab");
  // No \' here has two hex digits after it, so each gives no character. The last one is followed
  // by "xa", which must not be eaten: x is no hex digit, and both letters stay as text.
  EXPECT_EQ(JoinedText(ReadRtf("{\\rtf1 " + Repeat("\\'", 100000) + "xa}")), "xa");
}

TEST(RtfRobustnessTest, LongFontNamesAreCut) {
  const RichText document = ReadRtf("{\\rtf1{\\fonttbl{\\f0 " + std::string(100000, 'N') + "\\'e8;}}\\f0 a}");
  // The \'e8 comes after 100000 letters, far past the cut at 64, so it leaves no trace in the
  // name.
  EXPECT_EQ(document.Paragraphs[0].Runs[0].Font.Name, std::string(64, 'N'));
}

// Inputs that once failed the fuzzer (fuzz/rtf_reader_fuzzer.cpp): its checks, on each.
TEST(RtfRobustnessTest, InputsThatOnceFailedTheFuzzer) {
  // Counted so that an empty folder fails the test instead of passing with nothing checked.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PATTARIO_FIXTURES) + "/rtf/fuzz")) {
    const std::string input = pattario::testing::ReadFile(entry.path());
    const RichText document = ReadRtf(input);
    const std::string written = WriteRtf(document);
    EXPECT_EQ(ReadRtf(written), document) << entry.path();
    EXPECT_EQ(WriteRtf(ReadRtf(written)), written) << entry.path();
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace

namespace pattario {
namespace {

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A reading within limits counts what it built; one past a limit keeps nothing, counts the
// whole text all the same, and names the first limit passed.
TEST(RtfModelLimitsTest, ALimitPassedDropsTheModelAndCountsTheWholeText) {
  struct Case {
    std::string text;
    ModelLimits limits;
    ModelSize size;
    std::string note;  // empty: within the limits
  };
  // Sizes are paragraphs, runs, characters. A limit is inclusive: 3 of 3 passes. Characters are
  // not bytes, and breaks are not counted: "uno\ndue\r\ntre\n" has 9, with \r\n as one break and
  // the last \n opening an empty fourth paragraph. For bytes, 10,001 paragraphs at 32 take
  // 320,032, under 330,000; 60,000 runs at twice 56 take 6,720,000 before their text, about 7 MB.
  const std::vector<Case> cases = {
      {"{\\rtf1 a\\par b\\par c}", {3, 3, 3}, {3, 3, 3}, ""},
      {"{\\rtf1 a\\par b\\par c}", {2, 9, 9}, {3, 3, 3}, "3 paragrafi; il limite \u00e8 2"},
      {"{\\rtf1 {\\b a}{\\b0 b}{\\b c}{\\b0 d}\\par x}", {9, 3, 9}, {2, 5, 5}, "5 cambi di formato; il limite \u00e8 3"},
      {"{\\rtf1 {\\b a}{\\b a}{\\b a}}", {9, 1, 9}, {1, 1, 3}, ""},  // equal formats make one run
      {"{\\rtf1 citt\\u224  \\'e8}", {9, 9, 4}, {1, 1, 7}, "7 caratteri; il limite \u00e8 4"},
      {"uno\ndue\r\ntre\n", {3, 9, 9}, {4, 3, 9}, "4 paragrafi; il limite \u00e8 3"},
      // The memory the model takes: 32 bytes a paragraph, a run 56 (twice: it may move), its text.
      {"{\\rtf1 " + Repeated("\\par", 100'000) + "}", {.Bytes = 2'000'000}, {100'001, 0, 0},
       "100.001 paragrafi, 0 cambi di formato e 0 caratteri, circa 3 MB; il limite \u00e8 2 MB"},
      {"{\\rtf1 " + Repeated("{\\b a}{\\b0 b}", 30'000) + "}", {.Bytes = 2'000'000}, {1, 60'000, 60'000},
       "1 paragrafi, 60.000 cambi di formato e 60.000 caratteri, circa 7 MB; il limite \u00e8 2 MB"},
      {"{\\rtf1 " + Repeated("\\par", 10'000) + "}", {.Bytes = 330'000}, {10'001, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const BoundedReading reading = ReadRtfWithin(c.text, RtfDefaultFont(), c.limits);
    EXPECT_EQ(reading.Size.Paragraphs, c.size.Paragraphs);
    EXPECT_EQ(reading.Size.Runs, c.size.Runs);
    EXPECT_EQ(reading.Size.Characters, c.size.Characters);
    EXPECT_EQ(reading.WithinLimits, c.note.empty());
    if (c.note.empty()) {
      EXPECT_EQ(reading.Document, ReadRtf(c.text));
    } else {
      EXPECT_EQ(ExcessNote(reading.Size, c.limits), c.note);
      // A dropped model is still a document with one empty paragraph, not one with none.
      ASSERT_EQ(reading.Document.Paragraphs.size(), 1u);
      EXPECT_TRUE(reading.Document.Paragraphs[0].Runs.empty());
    }
  }
}

}  // namespace
}  // namespace pattario
