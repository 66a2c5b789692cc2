// The exchange form of the published document: the writer's additions byte for byte, and the
// whole publication read back by the program's own reader.
#include <gtest/gtest.h>

#include "platform/rtf/rtf.h"
#include "publish/publication.h"
#include "store/articlestore.h"
#include "tests/support/files.h"
#include "tests/support/tenderfixture.h"

namespace {

using namespace pattario;
using namespace pattario::testing;

// Each search resumes one character after the last hit, so overlapping matches count too: "aa" in
// "aaa" gives 2.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The whole output is compared as one string, so a changed order of control words or a lost
// delimiter space fails here even if a reader would show the same document.
TEST(ExchangeRtf, HeadingsCarryTheirStyleAndOutlineLevel) {
  // RTF sizes are in half points: 14 becomes \fs28 and 11 becomes \fs22 in the expected text.
  TFontParams bold{"FreeSans", 14, 0, fsBold};
  TFontParams plain{"FreeSans", 11, 0, 0};
  auto para = [](TParaAlignment alignment, RunList runs, TFontParams breakFont) {
    Paragraph paragraph;
    paragraph.Alignment = alignment;
    paragraph.Runs = std::move(runs);
    paragraph.BreakFont = breakFont;
    return paragraph;
  };
  RichText document;
  // The last paragraph's break font differs from its run's font, and no \par follows "Fine": the
  // final break is not written out.
  document.Paragraphs = {para(paCenter, {{"Capo 1", bold}}, bold), para(paCenter, {{"Art. 1", bold}}, bold),
                         para(paLeft, {{"Citt\xC3\xA0", plain}}, plain),
                         para(paLeft, {{"Fine", plain}}, RtfDefaultFont())};
  // The list {1, 2} makes the first two paragraphs headings, written as outline levels 0 and 1;
  // the other two, beyond its end, stay body text. The empty second field leaves no \subject
  // group, and the braces of the title must come out escaped.
  ExchangeForm form{"Titolo {1}", "", "Ufficio", "CIG", {1, 2}};
  EXPECT_EQ(WriteExchangeRtf(document, form),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc0 \\deflang1040 {\\fonttbl{\\f0\\fnil FreeSans;}}"
            "{\\colortbl ;}"
            "{\\stylesheet{\\s0\\lang1040 Normal;}{\\s1\\outlinelevel0\\lang1040\\b\\fs28 heading 1;}"
            "{\\s2\\outlinelevel1\\lang1040\\b\\fs22 heading 2;}}"
            "{\\info{\\title Titolo \\{1\\}}{\\author Ufficio}{\\keywords CIG}}"
            "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134"
            "{\\footer\\pard\\uc0\\plain\\uc0\\qc\\lang1040\\fs18 Pagina "
            "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} di "
            "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}"
            "\\pard\\uc0\\plain\\uc0\\lang1040\\s1\\outlinelevel0\\qc \\f0\\fs28\\b Capo 1\\par "
            "\\pard\\uc0\\s2\\outlinelevel1\\qc \\f0\\fs28 Art. 1\\par "
            "\\pard\\uc0 \\f0\\fs22\\b0 Citt\\u224 \\par \\f0\\fs22 Fine}");
  // The editor's export form is left as it was.
  EXPECT_EQ(ReadRtf(WriteExchangeRtf(document, form)), ReadRtf(WriteRtf(document)));
}

TEST(ExchangeRtf, ThePublicationHoldsEveryHeadingAndEveryLine) {
  TempArticleDb db(TenderRows());
  const std::string out = (db.Dir() / "capitolato.rtf").string();
  PublishOptions options;
  options.Properties = {"Capitolato \xE2\x82\xAC", "Lavori", "Ufficio tecnico", "CIG 123"};
  int steps = 0;
  // The count is already 1 at the first call, so the callback returns true and the publication
  // runs to its end.
  options.OnProgress = [&steps](int, int) { return ++steps > 0; };
  {
    ArticleStore store(db.Path());
    ASSERT_TRUE(PublishRtf(store.ZConnection1, store.ZTable1, out, options));
  }
  // This writer reports one step per article, while the PDF publication announces two per article.
  EXPECT_EQ(steps, static_cast<int>(TenderArticles().size()));
  const std::string rtf = ReadFile(out);
  for (const char* word : {"\\paperw11906\\paperh16838", "\\deflang1040", "\\lang1040",
                           "{\\title Capitolato \\u8364 }", "{\\subject Lavori}",
                           "{\\author Ufficio tecnico}", "{\\keywords CIG 123}",
                           "{\\field{\\*\\fldinst PAGE}", "{\\field{\\*\\fldinst NUMPAGES}"})
    EXPECT_NE(rtf.find(word), std::string::npos) << word;
  // The style sheet's own mention of each style, then one per heading.
  EXPECT_EQ(Occurrences(rtf, "\\s1\\outlinelevel0"), 1u + 3u);
  EXPECT_EQ(Occurrences(rtf, "\\s2\\outlinelevel1"), 1u + TenderArticles().size());

  const std::vector<std::string> lines = PlainLines(ReadRtf(rtf));
  std::size_t at = 0;
  // The search starts after the previous hit, so the lines must come in document order and a
  // repeated line must really occur again; extra lines between two hits are passed over. A failed
  // ASSERT leaves only the lambda: `at` keeps its value and the test goes on with the next line.
  auto expectNext = [&](const std::string& line) {
    const auto found = std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(), line);
    ASSERT_NE(found, lines.end()) << line;
    at = static_cast<std::size_t>(found - lines.begin()) + 1;
  };
  expectNext("Capitolato \xE2\x82\xAC");
  int chapter = 0;
  for (const TenderArticle& article : TenderArticles()) {
    // A chapter heading is expected only where the chapter number changes, so the fixture's
    // articles must be grouped by chapter.
    if (article.Chapter != chapter) {
      chapter = article.Chapter;
      expectNext("Capo " + std::to_string(chapter) + " \xE2\x80\x93 " + article.ChapterTitle);
    }
    expectNext("Art. " + std::to_string(article.Number) + " \xE2\x80\x93 " + article.Title);
    for (const std::string& line : article.Lines) expectNext(line);
  }
}

}  // namespace
