// The whole-document assembly: the groups it appends, and the document it builds compared with
// the stepwise road (export the editor, append one group, import the result, twice per
// article) on texts that test the import: formatting left open at the end of a text, nested
// complete documents, empty texts, accented titles, many articles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtf/rtf.h"
#include "preview/assembly.h"

namespace {

using namespace pattario;

// One article as both roads take it. The text is raw RTF bytes: it may be empty or a complete
// document with its own braces.
struct Article {
  std::int32_t number;
  std::string title;
  std::string text;  // testomemo
};

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(PATTARIO_FIXTURES) + "/assembly/" + name, std::ios::binary);
  // A missing file records a failure but does not stop the test, which goes on with an empty text;
  // a fatal ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(PATTARIO_FIXTURES) + "/assembly"))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting gives each fixture a fixed index, so the mix of 150
  // articles is the same on every run.
  std::sort(names.begin(), names.end());
  return names;
}

// The road as the editor takes it: every group goes through the export of the whole document
// so far and an import of the result.
RichText Stepwise(const std::vector<Article>& articles, const TFontParams& font) {
  RichText document = ClearedDocument(font);
  for (const Article& article : articles) {
    document = ReadRtf(WriteRtf(document) + HeadingGroup(article.number, article.title), font);
    // The heading has already been through its own import here. Each pass hands on only the
    // exported string, so formatting a text leaves open reaches the next group only as far as the
    // export writes it.
    document = ReadRtf(WriteRtf(document) + TextGroup(article.text), font);
  }
  return document;
}

RichText Assembled(const std::vector<Article>& articles, const TFontParams& font) {
  DocumentAssembler assembler(font);
  for (const Article& article : articles)
    assembler.AppendArticle(article.number, article.title, article.text);
  // The document is taken once, after the last append, with no export in between.
  return assembler.TakeDocument();
}

void ExpectSameRtf(const std::vector<Article>& articles, const TFontParams& font) {
  RichText stepwise = Stepwise(articles, font);
  RichText assembled = Assembled(articles, font);
  // Comparing the RTF prints both strings on failure; the model comparison below also catches a
  // difference the export would not write.
  EXPECT_EQ(WriteRtf(assembled), WriteRtf(stepwise));
  EXPECT_TRUE(assembled == stepwise);
}

// Tests pick some of these by index, so order matters. Literals are split where a letter such as
// the c of "campioni" would otherwise be read as part of the hex escape before it.
const std::vector<std::string> kTitles = {
    "Oneri",
    "Qualit\xC3\xA0 dei materiali \xE2\x80\x94 \xC2\xAB" "campioni\xC2\xBB \xE2\x82\xAC 10",
    "{graffe} e \\barra\\ e \\par finto",
    "",
    "Citt\xC3\xA0 di Forl\xC3\xAC \xE2\x80\x9C" "citazione\xE2\x80\x9D \xF0\x9F\x98\x80",
    "\xC3\x88 vietato l\xE2\x80\x99uso",
};

TFontParams EditorFont() {
  TFontParams font;
  font.Name = "Sans";
  // RTF counts font sizes in half points, so 10 matches the \fs20 that closes every group.
  font.Size = 10;
  return font;
}

TEST(Assembly, HeadingAndTextGroupsByteForByte) {
  EXPECT_EQ(HeadingGroup(12, "Oneri"),
            "\\f0\\fs22\\ulnone \\pard\\qc\\li0\\sl200\\slmult1 Art. 12   Oneri\\f0\\fs20 \\par ");
  // 43 characters run from \f0 through the space after \slmult1; the 14 of the paragraph end run
  // from \f0 through the space after \par.
  EXPECT_EQ(kHeadingStart.size(), 43u);
  EXPECT_EQ(kParagraphEnd.size(), 14u);
  EXPECT_EQ(HeadingGroup(0, ""),
            "\\f0\\fs22\\ulnone \\pard\\qc\\li0\\sl200\\slmult1 Art. 0   \\f0\\fs20 \\par ");
  EXPECT_EQ(TextGroup("{\\rtf1 x}"), "{\\rtf1 x}\\f0\\fs20 \\par ");
  EXPECT_EQ(TextGroup(""), "\\f0\\fs20 \\par ");
}

TEST(Assembly, NumberAndTitleAreRtfText) {
  struct Case {
    std::string text;
    std::string rtf;
  };
  const std::vector<Case> cases = {
      {"Oneri", "Oneri"},
      {"{a} \\b", "\\{a\\} \\\\b"},
      {"\\par", "\\\\par"},
      {"citt\xC3\xA0", "citt\\u224 "},
      {"\xE2\x82\xAC", "\\u8364 "},
      {"\xE2\x80\x9C" "x\xE2\x80\x9D", "\\u8220 x\\u8221 "},
      {"\xEF\xBF\xBD", "\\u-3 "},                       // above 32767: negative
      {"\xF0\x9F\x98\x80", "\\u-10179 \\u-8704 "},      // beyond the BMP: a surrogate pair
      {"\x7F", "\\u127 "},
      {"a\tb", "a\\tab b"},
      {"a\nb\r\nc\rd", "a b c d"},
      {std::string("a\0b", 3), "ab"},
      {"\x01", "\\u1 "},
      {"\xE0 x", "\\u224  x"},                          // not UTF-8: code page 1252
      {"\x80", "\\u8364 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RtfText(c.text), c.rtf);
  }
}

TEST(Assembly, TitlesReadBackAsTyped) {
  for (const std::string& title : kTitles) {
    SCOPED_TRACE(title);
    RichText document = Assembled({{7, title, ""}}, EditorFont());
    ASSERT_GE(document.Paragraphs.size(), 1u);
    std::string heading;
    // A title may be split over several runs, so they are joined first. If "\par" in a title were
    // taken as a control word, the first paragraph would end early and the comparison fail.
    for (const TextRun& run : document.Paragraphs[0].Runs) heading += run.Text;
    EXPECT_EQ(heading, "Art. 7   " + title);
  }
}

TEST(Assembly, ArticleWithEmptyText) {
  // A centred heading line, then one empty line at 10 points.
  RichText document = Assembled({{12, "Oneri", ""}}, EditorFont());
  // The heading's \par ends the first paragraph, the empty text's \par the second, and the third
  // is the open one after the last break.
  ASSERT_EQ(document.Paragraphs.size(), 3u);
  const Paragraph& heading = document.Paragraphs[0];
  EXPECT_EQ(heading.Alignment, paCenter);
  ASSERT_EQ(heading.Runs.size(), 1u);
  EXPECT_EQ(heading.Runs[0].Text, "Art. 12   Oneri");
  EXPECT_EQ(heading.Runs[0].Font.Size, 11);
  // The group returns to \fs20 before its \par, so the break is 10 points although the heading
  // text is 11 (\fs22).
  EXPECT_EQ(heading.BreakFont.Size, 10);
  const Paragraph& empty = document.Paragraphs[1];
  EXPECT_TRUE(empty.Runs.empty());
  EXPECT_EQ(empty.BreakFont.Size, 10);
  EXPECT_TRUE(document.Paragraphs[2].Runs.empty());
}

TEST(Assembly, EveryFixtureAloneGivesTheSameRtfAsTheStepwiseRoad) {
  for (const std::string& name : FixtureNames()) {
    SCOPED_TRACE(name);
    const std::string text = ReadFixture(name);
    for (const std::string& title : kTitles) {
      ExpectSameRtf({{1, title, text}}, EditorFont());
      ExpectSameRtf({{1, title, text}}, RtfDefaultFont());
    }
  }
}

TEST(Assembly, EveryPairOfFixturesGivesTheSameRtfAsTheStepwiseRoad) {
  // What one text leaves open (formatting, groups, font numbers) meets the next heading.
  const std::vector<std::string> names = FixtureNames();
  for (const std::string& first : names)
    for (const std::string& second : names) {
      SCOPED_TRACE(first + " then " + second);
      // Putting the first text again in third place tests both orders in one document: first
      // before second, and second before first.
      ExpectSameRtf({{1, kTitles[1], ReadFixture(first)},
                     {2, kTitles[2], ReadFixture(second)},
                     {3, kTitles[0], ReadFixture(first)}},
                    EditorFont());
    }
}

TEST(Assembly, ManyArticlesGiveTheSameRtfAsTheStepwiseRoad) {
  const std::vector<std::string> names = FixtureNames();
  std::vector<Article> articles;
  // Titles repeat every six articles while the fixture index moves on by seven, wrapping at the
  // number of fixtures, so neighbouring articles vary.
  for (int i = 0; i < 150; ++i)
    articles.push_back({i + 1, kTitles[i % kTitles.size()], ReadFixture(names[(i * 7) % names.size()])});
  ExpectSameRtf(articles, EditorFont());
}

TEST(Assembly, NoArticlesLeaveTheEditorEmpty) {
  RichText document = Assembled({}, EditorFont());
  EXPECT_EQ(document, ClearedDocument(EditorFont()));
  ASSERT_EQ(document.Paragraphs.size(), 1u);
  EXPECT_TRUE(document.Paragraphs[0].Runs.empty());
}

}  // namespace
