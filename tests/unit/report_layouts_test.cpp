// The three layouts with their band events, over in-memory articles,
// rendered to PDF and read back with pdftotext and pdffonts.
#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/report/export.h"
#include "platform/report/textlayout.h"
#include "platform/rtf/rtf.h"
#include "reports/caption.h"
#include "reports/qrpattariop.h"
#include "reports/rep2p.h"
#include "reports/repp.h"
#include "tests/unit/report_memory_source.h"
#include "tests/unit/report_pdf.h"

namespace {

using namespace pattario;
using pattario::testing::Fonts;
using pattario::testing::MemorySource;
using pattario::testing::PdfPageCount;
using pattario::testing::PdfPageText;
using pattario::testing::TempDir;
using pattario::testing::SpacedLine;
using pattario::testing::TrimmedLines;

// Reads the bytes unchanged, so the line ends and escapes of the fixture reach the reader as
// stored. A file that cannot be opened gives an empty text, and the failure then shows in the
// test's expectations.
std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(PATTARIO_FIXTURES) + "/report/" + name, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// StCap prints testomemo, and Repo and Repo2 print TestoArti. A test that runs on all three
// layouts therefore fills both fields, and one that leaves out the last argument has an empty body
// in StCap.
MemorySource::Row Article(const std::string& number, const std::string& title,
                          const std::string& testoArti, const std::string& testomemo = {}) {
  return {
      {"NumArti", number}, {"DesArti", title}, {"TestoArti", testoArti}, {"testomemo", testomemo}};
}

// The three windows, each made over a source on demand.
class Windows {
 public:
  // The returned report belongs to the window kept here. A second call for the same layout
  // destroys the earlier window and its report, but reports already prepared from it stay usable.
  // Any name other than "StCap" and "Repo" gives Repo2.
  report::Report& Make(const std::string& layout, MemorySource& source) {
    if (layout == "StCap") return (m_stCap = std::make_unique<TQRPattarioF>(source))->StCap;
    if (layout == "Repo") return (m_repo = std::make_unique<TRepF>(source))->Repo;
    return (m_repo2 = std::make_unique<TRep2F>(source))->Repo2;
  }

 private:
  std::unique_ptr<TQRPattarioF> m_stCap;
  std::unique_ptr<TRepF> m_repo;
  std::unique_ptr<TRep2F> m_repo2;
};

// The file name is fixed, so a test that calls this twice with one folder has to finish with the
// first file before the second call.
std::string PdfOf(const report::PreparedReport& prepared, const TempDir& dir) {
  std::string path = dir.File("report.pdf");
  report::ExportPdf(prepared, path);
  return path;
}

// Looks for a whole line equal to the given one, not for a part of a line.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// pdftotext writes one blank for any gap between words.
std::string OneBlank(std::string text) {
  // Removes one blank of a pair and searches again from the same place, so longer gaps shrink too:
  // three blanks become two, then one. Searching from the next position would miss the remaining
  // pair.
  for (auto at = text.find("  "); at != std::string::npos; at = text.find("  ", at))
    text.erase(at, 1);
  return text;
}

// The lines of a text joined with blanks: the words as they follow, wherever lines wrap.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

// The width of one blank of a font, in PDF points.
double BlankWidth(const report::Font& font) {
  // The layout measures in pixels and the PDF in points, hence the factor. SpacedLine needs this
  // width to tell how many blanks a gap in the PDF stands for, so the font must be the one the
  // line is printed in.
  Paragraph blank;
  blank.Runs.push_back({" ", {}});
  return report::ParagraphLayout(blank, font, 0).Width() * report::kPointsPerPixel;
}

// ---- captions

struct CaptionCase {
  std::int64_t number;
  // A view, not a copy: the text it refers to must outlive the case, as the separator constants
  // do.
  std::string_view separator;
  std::string title;
  std::string expected;
};

TEST(ArticleCaptionTest, JoinsTheThreePieces) {
  // A caption is "Art. ", the number, the separator and the title. The plain separator is two
  // blanks, the rich one a full stop and two blanks. An empty title does not remove the separator,
  // so such captions end in blanks.
  const CaptionCase cases[] = {
      {12, kPlainSeparator, "Oggetto dell'appalto", "Art. 12  Oggetto dell'appalto"},
      {12, kRichSeparator, "Oggetto dell'appalto", "Art. 12.  Oggetto dell'appalto"},
      {0, kRichSeparator, "Titolo", "Art. 0.  Titolo"},
      {-3, kPlainSeparator, "Meno", "Art. -3  Meno"},
      {1000000, kRichSeparator, "", "Art. 1000000.  "},
      {7, kPlainSeparator, "", "Art. 7  "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArticleCaption(c.number, c.separator, c.title), c.expected);
}

TEST(ArticleCaptionTest, LineBreaksOfTheTitleBecomeBlanks) {
  // CR LF is one line end and becomes one blank, while LF CR is two and becomes two. Nothing is
  // trimmed: in the last case the break before "Oneri" follows the separator's two blanks and
  // makes three.
  const CaptionCase cases[] = {
      {4, kRichSeparator, "Oneri\r\ngenerali", "Art. 4.  Oneri generali"},
      {4, kRichSeparator, "Oneri\ngenerali", "Art. 4.  Oneri generali"},
      {4, kRichSeparator, "Oneri\rgenerali", "Art. 4.  Oneri generali"},
      {4, kRichSeparator, "Oneri\n\rgenerali", "Art. 4.  Oneri  generali"},
      {4, kRichSeparator, "Oneri\r\n\r\ngenerali", "Art. 4.  Oneri  generali"},
      {4, kPlainSeparator, "\r\nOneri\n", "Art. 4   Oneri "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ArticleCaption(c.number, c.separator, c.title), c.expected);
  }
}

// ---- the three layouts, each on the same articles

struct LayoutCase {
  // The name that Windows::Make takes. It also becomes the last part of the test's name.
  std::string layout;
  std::string heading;  // title or header text
  bool headingOnEveryPage;
  std::string caption12;  // caption of article 12 "Oggetto dell'appalto"
  // Must be the font the layout really uses for its caption: the width of its blank decides how
  // many blanks SpacedLine reads in a gap.
  report::Font captionFont;
  std::string fontFamily;  // as pdffonts names the body's font
};

// GoogleTest finds this by the type of its argument and prints the layout's name in messages,
// instead of the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.layout; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  // Each test gets a new fixture object, so it starts with no windows and an empty folder. The
  // sources are local to the test bodies and are destroyed before these members, so a window must
  // not read its source when it is destroyed.
  Windows windows;
  TempDir dir;
};

TEST_P(LayoutTest, EmptyTableGivesOnePageWithHeadingAndPageNumberOne) {
  MemorySource source;
  auto prepared = windows.Make(GetParam().layout, source).Prepare();
  ASSERT_TRUE(prepared);
  ASSERT_EQ(prepared->Pages.size(), 1u);
  std::string pdf = PdfOf(*prepared, dir);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  EXPECT_EQ(TrimmedLines(PdfPageText(pdf, 1)), (std::vector<std::string>{GetParam().heading, "1"}));
}

TEST_P(LayoutTest, CaptionWithItsSeparator) {
  // Both body fields hold the same text, so one expectation serves the layouts that read either
  // field.
  MemorySource source({Article("12", "Oggetto dell'appalto", "Testo.", "Testo.")});
  auto prepared = windows.Make(GetParam().layout, source).Prepare();
  ASSERT_TRUE(prepared);
  std::string pdf = PdfOf(*prepared, dir);
  EXPECT_EQ(TrimmedLines(PdfPageText(pdf, 1)),
            (std::vector<std::string>{GetParam().heading, OneBlank(GetParam().caption12), "Testo.",
                                      "1"}));
  // The text above has its gaps reduced to one blank, so the two blanks of the separator are
  // checked here from the distance between the words.
  EXPECT_EQ(SpacedLine(pdf, 1, "Art.", BlankWidth(GetParam().captionFont)), GetParam().caption12);
}

// A title typed over several lines prints its caption on one line, and the band keeps the
// height of a one-line caption: the body stands where it stands under a one-line title.
TEST_P(LayoutTest, TitleOverSeveralLinesPrintsItsCaptionOnOneLine) {
  // Finds the body by its exact text and returns its top on the first page. The value -1 means
  // that it was not found.
  auto bodyTop = [](const report::PreparedReport& prepared) {
    for (const auto& item : prepared.Pages[0].Items)
      if (auto text = std::get_if<report::TextItem>(&item))
        if (text->Paragraph->Text() == "Testo.") return text->Top();
    return -1.0;
  };
  MemorySource oneLine({Article("12", "Oggetto dell'appalto primo lotto", "Testo.", "Testo.")});
  // This prepared report is used again after the next Make has destroyed the window it came from.
  auto expected = windows.Make(GetParam().layout, oneLine).Prepare();
  ASSERT_TRUE(expected);
  MemorySource severalLines(
      {Article("12", "Oggetto\r\ndell'appalto\nprimo\rlotto", "Testo.", "Testo.")});
  auto prepared = windows.Make(GetParam().layout, severalLines).Prepare();
  ASSERT_TRUE(prepared);

  // The title contains CR LF, LF and CR, and each of them must turn into a single blank.
  const std::string caption = GetParam().caption12 + " primo lotto";
  std::vector<const report::TextItem*> captions;
  for (const auto& item : prepared->Pages[0].Items)
    if (auto text = std::get_if<report::TextItem>(&item))
      if (text->Paragraph->Text().rfind("Art. ", 0) == 0) captions.push_back(text);
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0]->Paragraph->Text(), caption);
  // The title is on one line before it is laid out, so the paragraph must not contain a break of
  // its own.
  EXPECT_EQ(captions[0]->Paragraph->Lines().size(), 1u);
  EXPECT_EQ(bodyTop(*prepared), bodyTop(*expected));
  // If the body were missing from both reports, both tops would be -1 and the comparison above
  // would still hold. This check rules that out.
  EXPECT_GE(bodyTop(*prepared), 0);
  std::string pdf = PdfOf(*prepared, dir);
  EXPECT_EQ(TrimmedLines(PdfPageText(pdf, 1)),
            (std::vector<std::string>{GetParam().heading, OneBlank(caption), "Testo.", "1"}));
}

TEST_P(LayoutTest, EmptyNumberIsZeroAndEmptyTitleKeepsTheSeparator) {
  // The first record has no number and the second no title, so each empty field is tested apart
  // from the other.
  MemorySource source({Article("", "Senza numero", "a", "a"), Article("5", "", "b", "b")});
  auto prepared = windows.Make(GetParam().layout, source).Prepare();
  ASSERT_TRUE(prepared);
  // pdftotext drops trailing blanks: the captions are checked in the display list as well.
  std::string pdf = PdfOf(*prepared, dir);
  // StCap has no full stop after the number. The other two layouts have one.
  std::string separator = GetParam().layout == "StCap" ? "  " : ".  ";
  // The first line starting with "Art." is that of the record without a number, which must print
  // as 0.
  EXPECT_EQ(SpacedLine(pdf, 1, "Art.", BlankWidth(GetParam().captionFont)),
            "Art. 0" + separator + "Senza numero");
  // The display list keeps the two blanks at the end of "Art. 5", which cannot be seen in the text
  // taken from the PDF.
  std::vector<std::string> captions;
  for (const auto& item : prepared->Pages[0].Items)
    if (auto text = std::get_if<report::TextItem>(&item))
      if (text->Paragraph->Text().rfind("Art. ", 0) == 0)
        captions.push_back(text->Paragraph->Text());
  EXPECT_EQ(captions, (std::vector<std::string>{"Art. 0" + separator + "Senza numero",
                                                "Art. 5" + separator}));
}

TEST_P(LayoutTest, BarePageNumbersAndHeadingAsTheLayoutSays) {
  std::vector<MemorySource::Row> rows;
  for (int i = 1; i <= 12; ++i) {
    // The RTF and the memo below carry the same twelve lines, so the checks on the pages are the
    // same for all three layouts.
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Sans;}}";
    for (int line = 1; line <= 12; ++line)
      rtf +=
          "\\f0\\fs24 Articolo " + std::to_string(i) + " riga " + std::to_string(line) + "\\par ";
    rtf += "}";
    std::string memo;
    for (int line = 1; line <= 12; ++line)
      memo += "Articolo " + std::to_string(i) + " riga " + std::to_string(line) + "\n";
    rows.push_back(Article(std::to_string(i), "Titolo " + std::to_string(i), rtf, memo));
  }
  MemorySource source(rows);
  auto prepared = windows.Make(GetParam().layout, source).Prepare();
  ASSERT_TRUE(prepared);
  int pages = static_cast<int>(prepared->Pages.size());
  // Three pages make sure that there is a page between the first and the last, where a repeated
  // heading and a footer have to be right as well.
  ASSERT_GE(pages, 3);
  std::string pdf = PdfOf(*prepared, dir);
  ASSERT_EQ(PdfPageCount(pdf), pages);
  for (int page = 1; page <= pages; ++page) {
    auto lines = TrimmedLines(PdfPageText(pdf, page));
    EXPECT_EQ(lines.back(), std::to_string(page));
    bool heading = lines.front() == GetParam().heading;
    // Checks both directions: the heading must stand on page 1 and, where the layout repeats it,
    // on the others, and it must be absent from later pages elsewhere.
    EXPECT_EQ(heading, page == 1 || GetParam().headingOnEveryPage) << "page " << page;
    // Every article on the page is whole: its caption and its twelve lines.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("Art. ", 0) != 0) continue;
      // The number starts at position 5, after "Art. ", and ends at the first full stop or blank.
      // In "Art. 12. Titolo 12" that is position 7, which gives two characters, "12". StCap has no
      // full stop, and there the blank ends the number.
      std::string number = lines[i].substr(5, lines[i].find_first_of(". ", 5) - 5);
      // Line i + 12 is the article's last, and the page number has to follow it. The ASSERT also
      // keeps the two reads below inside the vector.
      ASSERT_LT(i + 12, lines.size());
      EXPECT_EQ(lines[i + 1], "Articolo " + number + " riga 1");
      EXPECT_EQ(lines[i + 12], "Articolo " + number + " riga 12");
    }
  }
}

TEST_P(LayoutTest, FontsOfTheLayout) {
  MemorySource source({Article("1", "Titolo", Fixture("oggetto.rtf"), "testo")});
  auto prepared = windows.Make(GetParam().layout, source).Prepare();
  ASSERT_TRUE(prepared);
  std::string fonts = Fonts(PdfOf(*prepared, dir));
  // Searches for a part of the output, because pdffonts puts a prefix before the name of an
  // embedded subset and adds further columns after it.
  EXPECT_NE(fonts.find(GetParam().fontFamily), std::string::npos) << fonts;
}

// The expected names depend on the fonts installed: here Arial is printed with LiberationSans and
// Sans with DejaVuSans. On a machine that maps these families differently, the font test fails
// though the layout is right.
INSTANTIATE_TEST_SUITE_P(Reports, LayoutTest,
                         ::testing::Values(LayoutCase{"StCap",
                                                      "Pattario d'Appalto",
                                                      false,
                                                      "Art. 12  Oggetto dell'appalto",
                                                      {"Arial", 14, report::clBlack, fsBold},
                                                      "LiberationSans"},
                                           LayoutCase{"Repo",
                                                      "Pattario d'Appalto èòàù",
                                                      true,
                                                      "Art. 12.  Oggetto dell'appalto",
                                                      {"Sans", 13, report::clBlack, fsBold},
                                                      "DejaVuSans"},
                                           LayoutCase{"Repo2",
                                                      "Pattario d'Appalto èòàù",
                                                      false,
                                                      "Art. 12.  Oggetto dell'appalto",
                                                      {"Sans", 13, report::clBlack, fsBold},
                                                      "FreeSans"}),
                         [](const ::testing::TestParamInfo<LayoutCase>& param) {
                           // GoogleTest accepts letters, digits and underscores in these names and
                           // needs each one to be different. The three layout names meet both
                           // conditions.
                           return param.param.layout;
                         });

// ---- bodies

const std::string kOggettoText =
    "L'appalto ha per oggetto i lavori di manutenzione della scuola di Città di Castello, per "
    "un importo di 125.000,00 €. Condizioni “generali”: perché, più, così, però. "
    "Fine dell'articolo";

// The body lines of page 1 between the caption and the page number.
std::vector<std::string> BodyLines(const std::vector<std::string>& lines) {
  // Skips the heading and the caption in front and the page number at the end. The list must have
  // at least three lines, or the range would be invalid, so callers check the length first.
  return std::vector<std::string>(lines.begin() + 2, lines.end() - 1);
}

TEST(RichTextReportsTest, EscapedAccentsEuroAndQuotesPrint) {
  // StCap is left out because it prints testomemo, which is plain text and not read as RTF.
  for (const std::string layout : {"Repo", "Repo2"}) {
    SCOPED_TRACE(layout);
    Windows windows;
    TempDir dir;
    MemorySource source({Article("1", "Oggetto", Fixture("oggetto.rtf"))});
    auto prepared = windows.Make(layout, source).Prepare();
    ASSERT_TRUE(prepared);
    auto lines = TrimmedLines(PdfPageText(PdfOf(*prepared, dir), 1));
    // Heading, caption, at least one body line and the page number make four.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Art. 1. Oggetto");
    // The lines are joined first, so the result does not depend on where the body wraps in each
    // layout.
    EXPECT_EQ(Joined(BodyLines(lines)), kOggettoText);
  }
}

TEST(RichTextReportsTest, BoldRunsPrintBoldAndPlainTextPrintsLineByLine) {
  Windows windows;
  TempDir dir;
  // The second body does not begin as RTF, so it is printed as plain text: it breaks at the line
  // feed, and its \par and braces appear as they are typed.
  MemorySource source({Article("1", "Oggetto", Fixture("oggetto.rtf")),
                       Article("2", "Semplice", "prima riga\nseconda riga \\par {non RTF}")});
  auto prepared = windows.Make("Repo", source).Prepare();
  ASSERT_TRUE(prepared);
  std::string pdf = PdfOf(*prepared, dir);
  std::string fonts = Fonts(pdf);
  EXPECT_NE(fonts.find("DejaVuSans-Bold"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("FreeSans"), std::string::npos) << fonts;  // \f1 of the body
  auto lines = TrimmedLines(PdfPageText(pdf, 1));
  auto second = std::find(lines.begin(), lines.end(), "Art. 2. Semplice");
  // The reads below step on from this position, so the caption must have been found.
  ASSERT_NE(second, lines.end());
  EXPECT_EQ(*(second + 1), "prima riga");
  EXPECT_EQ(*(second + 2), "seconda riga \\par {non RTF}");
}

TEST(PlainTextReportTest, PrintsTestomemoAsItIsWithItsCodes) {
  Windows windows;
  TempDir dir;
  // The memo is RTF in form, but StCap does not interpret it. Its three lines must come out with
  // their codes, and the text "ignorato" in TestoArti must not appear.
  std::string memo = "{\\rtf1\\ansi {\\fonttbl{\\f0\\fnil Sans;}}\n\\f0\\fs24 Città\\par\n}";
  MemorySource source({Article("3", "Codici", "ignorato", memo)});
  auto prepared = windows.Make("StCap", source).Prepare();
  ASSERT_TRUE(prepared);
  auto lines = TrimmedLines(PdfPageText(PdfOf(*prepared, dir), 1));
  EXPECT_EQ(lines, (std::vector<std::string>{"Pattario d'Appalto", "Art. 3 Codici",
                                             "{\\rtf1\\ansi {\\fonttbl{\\f0\\fnil Sans;}}",
                                             "\\f0\\fs24 Città\\par", "}", "1"}));
}

TEST(CodeFilledReportTest, EachBodyOnlyUnderItsOwnCaption) {
  auto body = [](const std::string& word) {
    return "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Sans;}}\\f0\\fs24 corpo " + word + "\\par}";
  };
  MemorySource source({Article("1", "Uno", body("uno")), Article("2", "Due", body("due")),
                       Article("3", "Tre", "")});
  // Made directly and not through Windows, because the test needs the window's own band and rich
  // text control.
  TRep2F window(source);
  std::vector<std::vector<std::string>> linesAtPrint;
  // Keeps the window's own handler, which fills the body. The replacement below has to call it, or
  // no article would have a text.
  auto bound = window.RLBand2->BeforePrint;
  window.RLBand2->BeforePrint = [&](report::Band& band, bool& printIt) {
    // On entry the control must already be empty. If lines of the previous article were left, they
    // could be printed under this caption.
    EXPECT_TRUE(window.RLRichText1->Lines.empty());
    bound(band, printIt);
    // Recorded after the window's handler has run, so this is the text the band is about to print.
    linesAtPrint.push_back(window.RLRichText1->Lines);
  };
  auto prepared = window.Repo2.Prepare();
  ASSERT_TRUE(prepared);
  // The control is emptied after the last article too, not just between two of them.
  EXPECT_TRUE(window.RLRichText1->Lines.empty());
  // The empty body of the third article gives one empty line, not an empty list.
  EXPECT_EQ(linesAtPrint,
            (std::vector<std::vector<std::string>>{{body("uno")}, {body("due")}, {""}}));
  TempDir dir;
  auto lines = TrimmedLines(PdfPageText(PdfOf(*prepared, dir), 1));
  // The third caption is followed directly by the page number, so the body "corpo due" was not
  // printed a second time.
  EXPECT_EQ(lines, (std::vector<std::string>{"Pattario d'Appalto èòàù", "Art. 1. Uno", "corpo uno",
                                             "Art. 2. Due", "corpo due", "Art. 3. Tre", "1"}));
}

TEST(LayoutGeometryTest, PageNumberCentredInStCapAndAtItsPositionInTheOthers) {
  for (const std::string layout : {"StCap", "Repo", "Repo2"}) {
    SCOPED_TRACE(layout);
    Windows windows;
    // With no articles, the page number is the one text equal to "1", so the search below cannot
    // find anything else.
    MemorySource source;
    auto prepared = windows.Make(layout, source).Prepare();
    ASSERT_TRUE(prepared);
    const report::TextItem* number = nullptr;
    for (const auto& item : prepared->Pages[0].Items)
      if (auto text = std::get_if<report::TextItem>(&item))
        if (text->Paragraph->Text() == "1") number = text;
    ASSERT_NE(number, nullptr);
    // The page is 1123 px high with a bottom margin of 38. The footer starts at 1123 - 38 - 68 =
    // 1017 in StCap and at 1123 - 38 - 56 = 1029 in the others.
    double footerTop = 1123 - 38 - (layout == "StCap" ? 68 : 56);
    // In StCap the middle of the number is fixed, at 38 + 359 = 397. In the others it is the left
    // edge, at 38 + 337 = 375, whatever the width of the number.
    if (layout == "StCap")
      EXPECT_NEAR(number->X + number->Paragraph->Width() / 2, 38 + 718 / 2.0, 1e-6);
    else
      EXPECT_DOUBLE_EQ(number->X, 38 + 337);
    EXPECT_DOUBLE_EQ(number->Y, footerTop + 16);
  }
}

TEST(LayoutGeometryTest, RulesOfTheLayouts) {
  // Repo: grey rules left and right of the caption box and of the body; no footer rule.
  // StCap and Repo2: a black rule along the footer's top edge.
  for (const std::string layout : {"StCap", "Repo", "Repo2"}) {
    SCOPED_TRACE(layout);
    Windows windows;
    MemorySource source({Article("1", "T", "corpo", "corpo")});
    auto prepared = windows.Make(layout, source).Prepare();
    ASSERT_TRUE(prepared);
    int grey = 0;
    int footerRules = 0;
    double footerTop = 1123 - 38 - (layout == "StCap" ? 68 : 56);
    for (const auto& item : prepared->Pages[0].Items)
      if (auto rule = std::get_if<report::RuleItem>(&item)) {
        if (rule->Color == report::clMediumGrey) {
          ++grey;
          // Equal X values mean a vertical rule, as expected at the sides of a box.
          EXPECT_DOUBLE_EQ(rule->X1, rule->X2);
        }
        // Exact comparison works here because the positions are whole numbers, which a double
        // holds without rounding.
        if (rule->Color == report::clBlack && rule->Y1 == footerTop && rule->Y2 == footerTop) {
          ++footerRules;
          EXPECT_DOUBLE_EQ(rule->X1, 38);
          EXPECT_DOUBLE_EQ(rule->X2, 38 + 718);
        }
      }
    // Repo has two grey rules beside the caption and two beside the body, which makes four. Repo2
    // has a single pair and StCap has none.
    EXPECT_EQ(grey, layout == "Repo" ? 4 : layout == "Repo2" ? 2 : 0);
    EXPECT_EQ(footerRules, layout == "Repo" ? 0 : 1);
  }
}

TEST(RichTextExportTest, PagesAsRtfWithPageBreaks) {
  std::vector<MemorySource::Row> rows;
  for (int i = 1; i <= 40; ++i)
    rows.push_back(
        Article(std::to_string(i), "Titolo " + std::to_string(i), Fixture("oggetto.rtf")));
  MemorySource source(rows);
  TRepF window(source);
  auto prepared = window.Repo.Prepare();
  ASSERT_TRUE(prepared);
  // With several pages there are several breaks to count, and the last page number is not 1.
  ASSERT_GE(prepared->Pages.size(), 3u);
  TempDir dir;
  std::string path = dir.File("report.rtf");
  report::kRichTextFormat.Save(*prepared, path);
  EXPECT_EQ(report::kRichTextFormat.DisplayName, "Formato RichText");
  EXPECT_EQ(report::kRichTextFormat.Extension, ".rtf");
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  std::string rtf = content.str();
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  std::size_t breaks = 0;
  // The blank in the search text ends the control word, so longer words that begin with \page are
  // not counted.
  for (std::size_t at = rtf.find("\\page "); at != std::string::npos;
       at = rtf.find("\\page ", at + 1))
    ++breaks;
  // Breaks stand between pages, so there is one fewer than there are pages and none after the
  // last.
  EXPECT_EQ(breaks, prepared->Pages.size() - 1);
  // Characters outside ASCII must be written as escapes. The loop variable has to be unsigned:
  // with a signed char the bytes from 128 up would be negative and pass the test.
  for (unsigned char c : rtf) EXPECT_LT(c, 128) << "raw byte in RTF";
  // The export is read back with the RTF reader, so the checks below cover both escaping and
  // decoding of accents and quotation marks.
  auto lines = PlainLines(ReadRtf(rtf));
  EXPECT_EQ(lines.front(), "Pattario d'Appalto èòàù");
  // Both blanks of the separator are expected here, since this text does not pass through
  // pdftotext.
  EXPECT_TRUE(Contains(lines, "Art. 40.  Titolo 40"));
  EXPECT_TRUE(Contains(lines, "Condizioni “generali”: perché, più, così, però."));
  EXPECT_EQ(lines.back(), std::to_string(prepared->Pages.size()));
}

}  // namespace

namespace {

// The screen path: the same page painted on an image surface at 100 % and at 50 %.
TEST(PaintPageTest, PaintsTheSamePageAtAnyScale) {
  // An empty source is enough: the page still has its heading, page number and footer rule.
  MemorySource source;
  TQRPattarioF window(source);
  auto prepared = window.StCap.Prepare();
  ASSERT_TRUE(prepared);
  const report::Page& page = prepared->Pages.at(0);
  for (double scale : {1.0, 0.5}) {
    SCOPED_TRACE(scale);
    int width = static_cast<int>(page.Width * scale);
    int height = static_cast<int>(page.Height * scale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // The page is painted in its own pixels and cairo does the scaling, so the surface above is
    // made smaller by the same factor.
    cairo_scale(cr, scale, scale);
    report::PaintPage(page, cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly, since drawing may still be
    // pending.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // RGB24 uses four bytes for each pixel, and on a little-endian machine they are blue, green,
    // red and one unused, so offset 1 is green. Rows are stride bytes apart, which can be more
    // than width * 4.
    auto grey = [&](double x, double y) {  // the green channel of the pixel at page pixels x, y
      int px = static_cast<int>(x * scale);
      int py = static_cast<int>(y * scale);
      return data[py * stride + px * 4 + 1];
    };
    EXPECT_EQ(grey(5, 5), 255);           // white paper
    // At 50 % a rule 1 px thick covers half a pixel and comes out near the middle grey of 128. The
    // limit of 160 accepts that as well as the black of full size.
    EXPECT_LT(grey(400, 1017), 160);      // the footer's rule, 1 px along its top edge
    // Page row 1013 is row 506 at 50 %, while the rule is in row 508, so the two samples do not
    // fall on the same pixel.
    EXPECT_EQ(grey(400, 1017 - 4), 255);  // nothing just above it
    int inked = 0;                        // the title's letters, around the centre line
    // The step of 1 / scale visits each image pixel once: 1 px at full size, 2 px at half size. A
    // fixed step of 1 would count pixels of the smaller image several times.
    for (double x = 300; x < 500; x += 1 / scale)
      for (double y = 56; y < 75; y += 1 / scale) inked += grey(x, y) < 128;
    // A low limit that holds at both scales, since the half-size title has about a quarter of the
    // pixels.
    EXPECT_GT(inked, 20);
    cairo_surface_destroy(surface);
  }
}

}  // namespace
