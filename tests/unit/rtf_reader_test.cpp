// What the reader yields: text, records and alignment from small RTF texts, the import
// behaviours that the whole-document assembly relies on, and RTF written by LibreOffice.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/files.h"
#include "tests/support/documents.h"

namespace {

using namespace pattario;
using namespace pattario::testing;

// One input and the text it must give. A "|" at the end of the expected text stands for an empty
// last paragraph, so "uno|" means two paragraphs.
struct TextCase {
  const char* name;
  std::string input;
  std::string expected;  // paragraphs joined by "|"
};

TEST(RtfReaderTest, ReadsTheTextOfEachCase) {
  const std::vector<TextCase> cases = {
      // plain text
      {"PlainTextLinesAreParagraphs", "uno\r\ndue\ntre\rquattro", "uno|due|tre|quattro"},
      {"PlainTextFinalBreakLeavesAnEmptyParagraph", "uno\n", "uno|"},
      {"PlainTextIsUtf8ElseCodePage1252", "perch\xc3\xa9 caf\xe9 \x80", "perch\u00e9 caf\u00e9 \u20ac"},
      {"PlainTextUnlessItBeginsWithTheRtfWord", " {\\rtf1 x}", " {\\rtf1 x}"},
      {"PlainTextDropsNul", std::string("a\0b", 3), "ab"},
      // Unicode escapes and substitutes
      {"NoUcDeclaredSkipsNothing", "{\\rtf1 citt\\u224  di}", "citt\u00e0 di"},
      {"PreparedBlankAfterEscapeStays", "{\\rtf1 citt\\u224   di}", "citt\u00e0  di"},
      {"ExplicitUc1SkipsOneSubstitute", "{\\rtf1\\uc1 citt\\u224 a di}", "citt\u00e0 di"},
      {"ExplicitUc2SkipsTwoHexSubstitutes", "{\\rtf1\\uc2 \\u8364\\'80\\'80x}", "\u20acx"},
      {"UcLastsToTheEndOfItsGroup", "{\\rtf1 {\\uc1 \\u224 x}\\u224 y}", "\u00e0\u00e0y"},
      {"SubstituteSkippingStopsAtAGroup", "{\\rtf1\\uc3 \\u224 a}b}", "\u00e0b"},
      {"HexRightAfterUndeclaredEscapeIsASubstitute", "{\\rtf1 caf\\u233\\'e9 x}", "caf\u00e9 x"},
      {"QuestionMarkRightAfterUndeclaredEscapeIsASubstitute", "{\\rtf1 \\u8364? \\u8364 ?}", "\u20ac \u20ac?"},
      {"NegativeEscapes", "{\\rtf1 \\u-57172 \\u-3 }", "\u20ac\ufffd"},
      {"SurrogatePair", "{\\rtf1 \\u-10179 \\u-8704 z}", "\U0001F600z"},
      {"LoneSurrogatesAndOutOfRange", "{\\rtf1 \\u55357 a\\u56832 \\u99999999 \\u-99999 }", "\ufffda\ufffd\ufffd\ufffd"},
      {"EscapeOfNulAndBreaksGivesNothing", "{\\rtf1 a\\u0 \\u10 \\u13 b}", "ab"},
      // code pages
      {"HexThroughCodePage1252ByDefault", "{\\rtf1 \\'e8\\'80\\'93}", "\u00e8\u20ac\u201c"},
      {"HexThroughTheDeclaredCodePage", "{\\rtf1\\ansi\\ansicpg1250 \\'e8}", "\u010d"},
      {"HexThroughTheFontCharset", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 X;}}\\f0 \\'e0}", "\u0430"},
      {"RawUtf8InRtfText", "{\\rtf1 perch\xc3\xa9 caf\xe9}", "perch\u00e9 caf\u00e9"},
      // structure
      {"TextAfterTheOutermostBraceIsFurtherContent", "{\\rtf1 a}b\\par c", "ab|c"},
      {"ParLineRowEndParagraphs", "{\\rtf1 a\\par b\\line c\\row d\\\nx\\\r\ny}", "a|b|c|d|x|y"},
      {"TabsAndCells", "{\\rtf1 a\\tab b\\cell c\tx}", "a\tb\tc\tx"},
      {"Symbols",
       "{\\rtf1 \\{\\}\\\\\\~\\_\\-\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
       "{}\\\u00a0\u2011\u2014\u2013\u2018\u2019\u201c\u201d\u2022"},
      {"CarriageReturnsAndLineFeedsInRtfAreNothing", "{\\rtf1 a\r\nb\nc}", "abc"},
      {"SkippedDestinations",
       "{\\rtf1{\\*\\generator x;}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}a{\\*\\unknown{b}}"
       "{\\pict\\bin3 }}}}{\\header h}{\\footnote n}c}",
       "ac"},
      {"FieldResultIsText", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
      {"BinaryDataIsSkippedRaw", "{\\rtf1 a\\bin3 {\\}b}", "ab"},
      {"UnbalancedClosingBraces", "{\\rtf1 a}}}b", "ab"},
      {"TruncatedGroups", "{\\rtf1 {{{a", "a"},
      {"TruncatedHex", "{\\rtf1 a\\'e", "a"},
      {"TruncatedHexBeforeText", "{\\rtf1 a\\'eg}", "ag"},
      {"TruncatedAfterBackslash", "{\\rtf1 a\\", "a"},
      {"TruncatedWord", "{\\rtf1 a\\u", "a"},
      {"NulBytesAreDroppedAndEndAWord", std::string("{\\rtf1 a\0b\\pa\0r}", 16), "abr"},
      {"UnknownWordsAndTheirParametersAreIgnored", "{\\rtf1 \\foo12 a\\bar-3 b\\li0\\sl200\\slmult1 c}", "abc"},
      {"ControlWordThousandsOfLettersLong", "{\\rtf1 a\\" + std::string(5000, 'x') + "99 b}", "ab"},
      {"EmptyDocument", "{\\rtf1}", ""},
  };
  // The case name goes into the message, and a failing case does not stop the ones after it.
  for (const TextCase& c : cases) EXPECT_EQ(JoinedText(ReadRtf(c.input)), c.expected) << c.name;
}

TEST(RtfReaderTest, ReadsCharacterRecords) {
  // The name of font 1 is broken by a skipped group and must still read as "Times New Roman".
  // Colour 1 is red and colour 2 is blue.
  const std::string tables =
      "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Times {\\*\\panose 0}New Roman;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  // One letter follows each change, so a wrong record shows at its letter. Sizes are in
  // half-points: \fs24 is 12, and \fs21, which is 10.5, becomes 11. Zero and negative sizes give
  // 10, and \fs99999 is held at 1638. Font 7 is not in the table and falls back to the default
  // family with the size kept; colour 9 is not there either and leaves the text in the automatic
  // colour.
  const RichText document = ReadRtf(
      tables +
      "\\f0\\fs24 a\\b b\\i0\\b0\\i c\\plain\\ul d\\ulnone\\uldb e\\ul0\\strike f\\strike0\\super g\\sub h"
      "\\nosupersub\\cf1 i\\cf0\\cb2 j\\highlight0 k\\chcbpat1 l\\plain\\f1\\fs21 m\\fs0 n\\fs-4 o\\fs99999 p"
      "\\f7 q\\cf9 r}");
  const TFontParams arial12 = Font("Arial", 12);
  const TFontParams plain = RtfDefaultFont();  // \plain without \deff: the default font
  const std::vector<TextRun> expected = {
      {"a", arial12},
      {"b", Font("Arial", 12, fsBold)},
      {"c", Font("Arial", 12, fsItalic)},
      {"de", Font("FreeSans", 10, fsUnderline)},
      {"f", Font("FreeSans", 10, fsStrikeOut)},
      {"g", WithScript(plain, TVScriptPos::vpSuperScript)},
      {"h", WithScript(plain, TVScriptPos::vpSubScript)},
      {"i", Font("FreeSans", 10, 0, 0x0000FF)},
      {"j", WithBackground(plain, 0xFF0000)},
      {"k", plain},
      {"l", WithBackground(plain, 0x0000FF)},
      {"m", Font("Times New Roman", 11)},
      {"no", Font("Times New Roman", 10)},
      {"p", Font("Times New Roman", 1638)},
      {"qr", Font("FreeSans", 1638)},
  };
  ASSERT_EQ(document.Paragraphs.size(), 1u);
  const auto& runs = document.Paragraphs[0].Runs;
  // The runs are compared by index below, so a wrong count must stop the test first.
  ASSERT_EQ(runs.size(), expected.size());
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], expected[i]) << "run " << expected[i].Text;
}

TEST(RtfReaderTest, DefaultFontComesFromDeffElseFromTheCaller) {
  EXPECT_EQ(ReadRtf("{\\rtf1 x}").Paragraphs[0].Runs[0].Font, RtfDefaultFont());
  // \deff chooses the family from the font table, and the size stays at the default of 10.
  EXPECT_EQ(ReadRtf("{\\rtf1\\deff1{\\fonttbl{\\f1 Arial;}} x}").Paragraphs[0].Runs[0].Font, Font("Arial", 10));
  const TFontParams own = Font("DejaVu Sans", 9, 0, 0x123456);
  // The caller's font is used where the text names none: for the run, for its break, and for the
  // empty paragraph that follows the last \par.
  const RichText document = ReadRtf("{\\rtf1 x\\par}", own);
  EXPECT_EQ(document.Paragraphs[0].Runs[0].Font, own);
  EXPECT_EQ(document.Paragraphs[0].BreakFont, own);
  EXPECT_EQ(document.Paragraphs[1].BreakFont, own);
  // Plain text, which cannot name a font at all, takes the caller's font too.
  EXPECT_EQ(ReadRtf("a\nb", own).Paragraphs[0].Runs[0].Font, own);
}

TEST(RtfReaderTest, BreakTakesTheRecordInForceAndTheLastBreakIsTheDefault) {
  // After \fs20 the first blank ends the word and the second is text in Arial 10. The font then
  // changes before \par, so the break is FreeSans 11 although no text in that paragraph uses it.
  // The "y" has no \par after it, and its break falls to the default.
  const RichText document =
      ReadRtf("{\\rtf1{\\fonttbl{\\f0 FreeSans;}{\\f1 Arial;}}\\f1\\fs20  \\f0\\fs22 \\par \\f0\\fs22 y}");
  EXPECT_EQ(document, Doc({Para({{" ", kArial10}}, kFreeSans11), Para({{"y", kFreeSans11}})}));
}

TEST(RtfReaderTest, ParagraphAlignment) {
  // An alignment holds until another word changes it: "b" is centred with no \qc of its own
  // because \par does not reset it, while \pard takes "b2" back to the left.
  const RichText document =
      ReadRtf("{\\rtf1 \\qc a\\par b\\par \\pard b2\\par \\qr c\\qj\\par {\\qc d}\\par \\qc}");
  std::vector<TParaAlignment> alignments;
  for (const Paragraph& paragraph : document.Paragraphs) alignments.push_back(paragraph.Alignment);
  // "c" ends justified (the last word read while it is current); "d" keeps the centring its
  // text was added under; the empty last paragraph takes the word read while it is current.
  EXPECT_EQ(alignments, (std::vector<TParaAlignment>{paCenter, paCenter, paLeft, paJustify, paCenter, paCenter}));
}

TEST(RtfReaderTest, NestedDocumentIsReadInPlaceWithItsTables) {
  // The end of the first group drops the colour, so "b" is uncoloured, but its font table still
  // holds and \f0 remains Arial. The nested document redefines font 0 and colour 1, and both last
  // beyond its group: "d" asks for them again, gets Times and blue, and joins "c" in one run.
  const RichText document = ReadRtf(
      "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\cf1 a}"
      "\\f0 b{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0\\green0\\blue255;}\\f0\\cf1 c}\\f0\\cf1 d");
  EXPECT_EQ(document, Doc({Para({{"a", Font("Arial", 10, 0, 0x0000FF)},
                                 {"b", Font("Arial", 10)},
                                 {"cd", Font("Times", 10, 0, 0xFF0000)}})}));
}

TEST(RtfReaderTest, AssemblyPiecesReadAsOneDocument) {
  // Heading and article text appended after a document, as the preview window builds it.
  const std::string article = WriteRtf(Doc({Para({{"citt\u00e0 di", kArial10}})}));
  // The pieces are joined as they are, so the heading and the final \par lie outside any group and
  // are read as further content. \fs20 comes after the heading's text and before its \par, so it
  // changes only the font of the break.
  const RichText document = ReadRtf(WriteRtf(Doc({})) +
                                    "\\f0\\fs22\\ulnone \\pard\\qc\\li0\\sl200\\slmult1 Art. 12   Oneri\\f0\\fs20 \\par " +
                                    article + "\\f0\\fs20 \\par ");
  EXPECT_EQ(PlainLines(document), (std::vector<std::string>{"Art. 12   Oneri", "citt\u00e0 di"}));
  // Three paragraphs against two lines, as the final \par opens an empty one that PlainLines
  // leaves out.
  ASSERT_EQ(document.Paragraphs.size(), 3u);
  EXPECT_EQ(document.Paragraphs[0].Alignment, paCenter);
  EXPECT_EQ(document.Paragraphs[0].Runs[0].Font, kFreeSans11);  // font 0 undefined: the default family
  EXPECT_EQ(document.Paragraphs[0].BreakFont, kFreeSans10);
  EXPECT_EQ(document.Paragraphs[1].Alignment, paLeft);  // the article's own \pard
  EXPECT_EQ(document.Paragraphs[1].Runs[0].Font, kArial10);
  EXPECT_EQ(document.Paragraphs[1].BreakFont, kArial10);  // font 0 is now the article's Arial
}

TEST(RtfReaderTest, PlainLinesLeaveOutOnlyAFinalEmptyLine) {
  // An empty text has one empty line at most, and leaving it out gives no lines at all.
  EXPECT_EQ(PlainLines(ReadRtf("")), std::vector<std::string>{});
  EXPECT_EQ(PlainLines(ReadRtf("{\\rtf1 a\\par \\par b\\par }")), (std::vector<std::string>{"a", "", "b"}));
  // Two breaks make three paragraphs, "a" and two empty ones. Only the last is left out, so one
  // empty line remains.
  EXPECT_EQ(PlainLines(ReadRtf("a\n\n")), (std::vector<std::string>{"a", ""}));
}

// Fixtures are found through the PATTARIO_FIXTURES macro, which the build must define as the
// folder that holds them.
std::string ReadFixture(const std::string& name) {
  return pattario::testing::ReadFile(std::string(PATTARIO_FIXTURES) + "/rtf/" + name);
}

TEST(RtfReaderTest, ReadsWhatLibreOfficeWrites) {
  const std::string rtf = ReadFixture("libreoffice-formatting.rtf");
  // Stops early on an empty fixture, which would otherwise show as a confusing list of missing
  // lines and runs.
  ASSERT_FALSE(rtf.empty());
  const RichText document = ReadRtf(rtf);
  EXPECT_EQ(PlainLines(document),
            (std::vector<std::string>{
                "La citt\u00e0 \u00e8 gi\u00e0 pi\u00f9 bella perch\u00e9 costa 5 \u20ac \u00abcos\u00ec\u00bb e "
                "\u201cvirgolette\u201d \u2018singole\u2019.",
                "Grassetto corsivo sottolineato", "rosso e blu a destra",
                "Giustificato: barrato, m2, evidenziato; graffe {} e barra \\ fine."}));
  // One more than the lines above, because of an empty paragraph at the end. The count must hold
  // before the paragraphs are reached by index.
  ASSERT_EQ(document.Paragraphs.size(), 5u);
  const auto& p = document.Paragraphs;
  EXPECT_EQ(p[0].Alignment, paLeft);
  EXPECT_EQ(p[1].Alignment, paCenter);
  EXPECT_EQ(p[2].Alignment, paRight);
  EXPECT_EQ(p[3].Alignment, paJustify);
  EXPECT_EQ(p[0].Runs[0].Font, Font("Liberation Serif", 12));
  const TFontParams sans14 = Font("Liberation Sans", 14);
  // The blanks between the words carry no style, so they stay runs of their own and the three
  // styled words give five runs.
  EXPECT_EQ(p[1].Runs, (RunList{{"Grassetto", Font("Liberation Sans", 14, fsBold)},
                                             {" ", sans14},
                                             {"corsivo", Font("Liberation Sans", 14, fsItalic)},
                                             {" ", sans14},
                                             {"sottolineato", Font("Liberation Sans", 14, fsUnderline)}}));
  const TFontParams serif11 = Font("Liberation Serif", 11);
  // Red is 0x0000FF and blue is 0xFF0000, since the low byte of a colour is its red part.
  EXPECT_EQ(p[2].Runs, (RunList{{"rosso", Font("Liberation Serif", 11, 0, 0x0000FF)},
                                             {" e ", serif11},
                                             {"blu", Font("Liberation Serif", 11, 0, 0xFF0000)},
                                             {" a destra", serif11}}));
  const TFontParams serif10 = Font("Liberation Serif", 10);
  // The "m2" of the line is split here, because only the "2" is raised. The braces and the
  // backslash are ordinary text once read and do not divide the last run.
  EXPECT_EQ(p[3].Runs, (RunList{{"Giustificato: ", serif10},
                                             {"barrato", Font("Liberation Serif", 10, fsStrikeOut)},
                                             {", m", serif10},
                                             {"2", WithScript(serif10, TVScriptPos::vpSuperScript)},
                                             {", ", serif10},
                                             {"evidenziato", WithBackground(serif10, 0x00FFFF)},
                                             {"; graffe {} e barra \\ fine.", serif10}}));
}

}  // namespace
