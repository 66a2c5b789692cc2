// The report engine on a small layout of its own: preparation, events, pagination of real text
// and rendering to PDF read back with pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/bandlayout.h"
#include "platform/report/export.h"
#include "platform/report/report.h"
#include "tests/unit/report_memory_source.h"
#include "tests/unit/report_pdf.h"

namespace {

using namespace pattario::report;
using pattario::fsBold;
using pattario::paJustify;
using pattario::paLeft;
using pattario::testing::MemorySource;
using pattario::testing::PdfBytesWithoutDate;
using pattario::testing::PdfPageCount;
using pattario::testing::PdfPageText;
using pattario::testing::TempDir;
using pattario::testing::TrimmedLines;

// Title "Titolo" (50 px), a detail band with the caption from field "caption" and the memo of
// field "body", a footer (68 px) with the page number centred.
struct TestLayout {
  // The report hands out references to the bands and controls it creates, and the pointers below
  // keep those addresses. They must stay valid while later bands and controls are added.
  Report report;
  Band* title;
  Band* detail;
  Band* footer;
  Control* caption;
  // The band handlers add to this in call order, so a test can compare the whole sequence of a
  // preparation in one go.
  std::vector<std::string> events;

  // The source is held as a plain pointer, so each test declares it before the layout. Both band
  // handlers capture this: a copied or moved TestLayout would still have handlers writing to the
  // old object.
  explicit TestLayout(RecordSource* source) {
    report.Name = "Prova";
    report.DataSource = source;
    report.BaseFont = {"Sans", 16, clBlack, 0};
    title = &report.Add({"Title", BandType::Title, 50});
    Control& titleLabel = title->Add({"TitleLabel", ControlKind::Label, 275, 18, 168, 19});
    // The box is 168 wide from 275, so its middle is 359, half of the 718 px band width. The text
    // can shrink its box without leaving the centre.
    titleLabel.Placement = HorizontalPlacement::CentredOnBand;
    titleLabel.Alignment = TextAlignment::Centre;
    titleLabel.AutoSize = true;
    titleLabel.Caption = "Titolo";
    detail = &report.Add({"Detail", BandType::Detail, 60});
    detail->AutoSize = true;
    caption = &detail->Add({"Caption", ControlKind::Label, 0, 0, 718, 20});
    caption->Alignment = TextAlignment::Centre;
    // The memo reads its field through DataField and needs no handler, unlike the caption above
    // it, which BeforePrint fills. It starts at 24, which leaves 4 px under the 20 px caption.
    detail->Add({"Body", ControlKind::DataMemo, 0, 24, 718, 19}).DataField = "body";
    footer = &report.Add({"Footer", BandType::Footer, 68});
    footer->Borders.Top = true;
    Control& number = footer->Add({"PageNumber", ControlKind::SystemInfo, 0, 16, 718, 19});
    number.Placement = HorizontalPlacement::BetweenInnerMargins;
    number.Alignment = TextAlignment::Centre;
    // Runs with the source on the record about to be printed, and must set the caption before the
    // band is laid out. The flag arrives true, so a handler that leaves it alone lets the band
    // print.
    detail->BeforePrint = [this](Band& band, bool& printIt) {
      EXPECT_EQ(&band, detail);
      EXPECT_TRUE(printIt);
      caption->Caption = report.DataSource->FieldAsString("caption");
      events.push_back("before " + caption->Caption);
    };
    // Uses the caption that BeforePrint left, so a matching "before" and "after" pair shows that
    // no other record came between them.
    detail->AfterPrint = [this](Band&) { events.push_back("after " + caption->Caption); };
  }
};

// Ends every line with a line feed: Lines("art1", 2) is "art1 riga 1\nart1 riga 2\n". The last one
// adds no empty paragraph when the text is split. A count of 0 gives an empty text.
std::string Lines(const std::string& prefix, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + " riga " + std::to_string(i) + "\n";
  return text;
}

// Records are numbered from 1, and the number is in both the caption and each body line, so a line
// found in the PDF can be traced to its record. A count of 0 gives a source without records.
MemorySource Articles(int count, int linesEach) {
  std::vector<MemorySource::Row> rows;
  for (int i = 1; i <= count; ++i)
    rows.push_back({{"caption", "Articolo " + std::to_string(i)},
                    {"body", Lines("art" + std::to_string(i), linesEach)}});
  return MemorySource(rows);
}

// The file name is fixed, so a second call with the same folder writes to the same path. The
// folder must outlive the use of the returned path.
std::string Pdf(const PreparedReport& prepared, const TempDir& dir) {
  std::string path = dir.File("report.pdf");
  ExportPdf(prepared, path);
  return path;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ReportEngineTest, EmptySourceGivesOnePageWithTitleAndFooter) {
  MemorySource source;
  TestLayout layout(&source);
  auto prepared = layout.report.Prepare();
  ASSERT_TRUE(prepared);
  ASSERT_EQ(prepared->Pages.size(), 1u);
  // With no record the detail band is not started at all, so neither handler runs, yet the title
  // and footer still make a page.
  EXPECT_TRUE(layout.events.empty());
  TempDir dir;
  std::string pdf = Pdf(*prepared, dir);
  EXPECT_EQ(PdfPageCount(pdf), 1);
  EXPECT_EQ(TrimmedLines(PdfPageText(pdf, 1)), (std::vector<std::string>{"Titolo", "1"}));
}

TEST(ReportEngineTest, DetailBandMovedWholeAndLeftPageKeepsItsFooter) {
  // Each article: a caption and 20 lines (about 400 px); two fit on the first page.
  MemorySource source = Articles(3, 20);
  TestLayout layout(&source);
  auto prepared = layout.report.Prepare();
  ASSERT_TRUE(prepared);
  TempDir dir;
  std::string pdf = Pdf(*prepared, dir);
  // Three bands of about 400 px need some 1200 px, while the footer starts at 1123 - 38 - 68 =
  // 1017. The third band therefore goes to page 2 as a whole.
  ASSERT_EQ(PdfPageCount(pdf), 2);
  auto first = TrimmedLines(PdfPageText(pdf, 1));
  auto second = TrimmedLines(PdfPageText(pdf, 2));
  EXPECT_EQ(first.front(), "Titolo");
  EXPECT_EQ(first.back(), "1");
  EXPECT_TRUE(std::find(first.begin(), first.end(), "art2 riga 20") != first.end());
  for (const auto& line : first) EXPECT_FALSE(Contains(line, "art3")) << line;
  // The whole page is compared, not just its first line: this shows that the title is not repeated
  // and that nothing of article 2 runs over.
  std::vector<std::string> expectedSecond{"Articolo 3"};
  for (int i = 1; i <= 20; ++i) expectedSecond.push_back("art3 riga " + std::to_string(i));
  expectedSecond.push_back("2");
  EXPECT_EQ(second, expectedSecond);
}

TEST(ReportEngineTest, EventsInRecordOrderAndSourceLeftAtTheEnd) {
  MemorySource source = Articles(3, 1);
  TestLayout layout(&source);
  ASSERT_TRUE(layout.report.Prepare());
  EXPECT_EQ(layout.events, (std::vector<std::string>{"before Articolo 1", "after Articolo 1",
                                                     "before Articolo 2", "after Articolo 2",
                                                     "before Articolo 3", "after Articolo 3"}));
  // A completed preparation leaves the source past its last record. A cancelled one stops earlier,
  // as the progress test checks.
  EXPECT_TRUE(source.Eof());
}

TEST(ReportEngineTest, BandNotPrintedWhenTheFlagIsCleared) {
  MemorySource source = Articles(3, 1);
  TestLayout layout(&source);
  // Replaces the handler set by TestLayout, so this one has to fill the caption itself and no
  // "before" entries are recorded.
  layout.detail->BeforePrint = [&](Band&, bool& printIt) {
    layout.caption->Caption = source.FieldAsString("caption");
    printIt = layout.caption->Caption != "Articolo 2";
  };
  auto prepared = layout.report.Prepare();
  ASSERT_TRUE(prepared);
  TempDir dir;
  // The refused band leaves neither its caption nor its memo line, and the loop goes on to the
  // next record instead of ending there.
  EXPECT_EQ(TrimmedLines(PdfPageText(Pdf(*prepared, dir), 1)),
            (std::vector<std::string>{"Titolo", "Articolo 1", "art1 riga 1", "Articolo 3",
                                      "art3 riga 1", "1"}));
}

TEST(ReportEngineTest, ReportBeforePrintCanStopThePreparation) {
  MemorySource source = Articles(1, 1);
  TestLayout layout(&source);
  bool raised = false;
  // This is the handler of the report, not of a band. Clearing its flag makes Prepare return an
  // empty result before the first band event.
  layout.report.BeforePrint = [&](Report& sender, bool& printIt) {
    EXPECT_EQ(&sender, &layout.report);
    EXPECT_TRUE(printIt);
    raised = true;
    printIt = false;
  };
  EXPECT_FALSE(layout.report.Prepare());
  EXPECT_TRUE(raised);
  EXPECT_TRUE(layout.events.empty());
}

TEST(ReportEngineTest, ProgressIsReportedAndCancelStops) {
  MemorySource source = Articles(5, 1);
  TestLayout layout(&source);
  std::vector<int> records;
  PrepareOptions options;
  // The returned value says whether to go on. Records 1 and 2 give true and record 3 gives false.
  // The number is stored before the answer, so 3 is in the list too.
  options.OnProgress = [&](const PrepareProgress& progress) {
    EXPECT_EQ(progress.RecordCount, 5);
    EXPECT_EQ(progress.Pages, 1);
    records.push_back(progress.Record);
    return progress.Record < 3;
  };
  EXPECT_FALSE(layout.report.Prepare(options));
  EXPECT_EQ(records, (std::vector<int>{1, 2, 3}));
  // Records 4 and 5 are still ahead, so the source is not at its end.
  EXPECT_FALSE(source.Eof());
}

TEST(ReportEngineTest, PreparedAnewEachTime) {
  MemorySource source = Articles(1, 1);
  TestLayout layout(&source);
  auto first = layout.report.Prepare();
  // The first run left the source at its end, so this one has to go back to the first record.
  // Equal page and item counts show that nothing of the first run is added to the second and
  // nothing is lacking.
  auto second = layout.report.Prepare();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Pages.size(), second->Pages.size());
  EXPECT_EQ(first->Pages[0].Items.size(), second->Pages[0].Items.size());
}

TEST(ReportEngineTest, BandTallerThanAPageIsSplitBetweenLines) {
  MemorySource source = Articles(1, 150);
  TestLayout layout(&source);
  auto prepared = layout.report.Prepare();
  ASSERT_TRUE(prepared);
  // 20 lines and a caption take about 400 px, so 150 lines need roughly 2800 px. With less than
  // 1017 px above each footer, that makes three pages at least.
  ASSERT_GE(prepared->Pages.size(), 3u);
  TempDir dir;
  std::string pdf = Pdf(*prepared, dir);
  std::vector<std::string> body;
  for (int page = 1; page <= static_cast<int>(prepared->Pages.size()); ++page) {
    auto lines = TrimmedLines(PdfPageText(pdf, page));
    EXPECT_EQ(lines.back(), std::to_string(page));
    // The word "riga" is in the body lines but not in the title, the caption or the page numbers,
    // so this filter leaves just the body.
    for (const auto& line : lines)
      if (Contains(line, "riga")) body.push_back(line);
  }
  std::vector<std::string> expected;
  for (int i = 1; i <= 150; ++i) expected.push_back("art1 riga " + std::to_string(i));
  // Comparing the full sequence catches a line lost at a page break as well as one printed on both
  // sides of it.
  EXPECT_EQ(body, expected);
  // No text runs into the footer.
  double footerY = 1123 - 38 - 68;
  for (const Page& page : prepared->Pages)
    for (const DisplayItem& item : page.Items)
      if (auto text = std::get_if<TextItem>(&item)) {
        const auto& lines = text->Paragraph->Lines();
        double bottom = text->Y + lines[text->FirstLine + text->LineCount - 1].Bottom;
        // Text that starts at or below footerY, such as the page number, belongs to the footer and
        // is left out of the check.
        if (text->Top() < footerY) {
          EXPECT_LE(bottom, footerY + 1e-6);
        }
      }
}

// Pages handed over one at a time are the pages Prepare keeps: in order, each one finished with
// its footer, and nothing of a page outlives its hand-over (no band here spans two pages).
TEST(ReportEngineTest, PrepareEachHandsOverFinishedPagesAndKeepsNone) {
  MemorySource source = Articles(12, 20);
  TestLayout layout(&source);
  auto kept = layout.report.Prepare();
  ASSERT_TRUE(kept);
  // At two bands of about 400 px a page, twelve articles need more than five pages, which gives
  // enough hand-overs to see whether earlier pages are released.
  ASSERT_GE(kept->Pages.size(), 5u);

  // Weak pointers watch the paragraphs without keeping them alive. Shared pointers here would
  // themselves prevent the release that is tested.
  std::vector<std::weak_ptr<const ParagraphLayout>> earlier;
  int handedOver = 0;
  // The page is taken by value, so it is destroyed when the callback returns and its hold on the
  // paragraphs ends with it.
  std::optional<int> count = layout.report.PrepareEach([&](Page page) {
    ++handedOver;
    EXPECT_EQ(page.Number, handedOver);
    // Checked at the start of each hand-over: the paragraphs of all former pages must be gone by
    // then. The kept report comes from a separate preparation and must not share them.
    for (const auto& paragraph : earlier) EXPECT_TRUE(paragraph.expired()) << "page " << handedOver;
    // Page numbers start at 1 and the vector at 0. Using at() makes a page too many throw instead
    // of reading past the end.
    const Page& same = kept->Pages.at(static_cast<std::size_t>(handedOver - 1));
    // ASSERT returns from the lambda and not from the test, so a failure here skips the rest of
    // this page while the hand-overs go on. It also requires the lambda to return void.
    ASSERT_EQ(page.Items.size(), same.Items.size());
    std::vector<pattario::Paragraph> text = PageText(page).Paragraphs;
    ASSERT_FALSE(text.empty());
    // The last paragraph is the footer's page number, so the footer was already in place when the
    // page was handed over.
    EXPECT_EQ(text.back().Runs.at(0).Text, std::to_string(handedOver));
    EXPECT_EQ(PageText(same).Paragraphs.size(), text.size());
    // The pointers are added after the expiry check, because the current page still owns its
    // paragraphs and they would fail it.
    for (const DisplayItem& item : page.Items)
      if (const auto* piece = std::get_if<TextItem>(&item)) earlier.push_back(piece->Paragraph);
  });
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, static_cast<int>(kept->Pages.size()));
  EXPECT_EQ(handedOver, *count);
}

TEST(ReportEngineTest, StreamThrowsWhenThePreparationIsCancelled) {
  MemorySource source = Articles(3, 1);
  TestLayout layout(&source);
  layout.report.BeforePrint = [](Report&, bool& printIt) { printIt = false; };
  int visited = 0;
  try {
    // The stream has no empty result to return for a stopped preparation, so it reports it by an
    // exception. The try covers both making the stream and reading it.
    layout.report.Stream().ForEach([&](const Page&) { ++visited; });
    // Reached when nothing was thrown. Without it the test would pass silently in that case.
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    // "Prova" is the report's Name, set by TestLayout.
    EXPECT_STREQ(error.what(), "il report Prova non è stato preparato");
  }
  EXPECT_EQ(visited, 0);
}

// Writing pages as they are prepared gives the same files as writing kept pages: the PDF byte
// for byte but for its date, the RTF byte for byte.
TEST(ReportEngineTest, StreamedExportsEqualTheExportsOfKeptPages) {
  struct Case {
    const char* name;
    int articles;
    int linesEach;
  };
  // The cases differ in how a page ends: a page without detail bands, bands of about 400 px that
  // move whole, and bands too tall for a page that break between lines.
  const Case cases[] = {
      {"no records", 0, 0},
      {"whole bands moved to the next page", 7, 20},
      {"a band split across pages", 2, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source = Articles(c.articles, c.linesEach);
    TestLayout layout(&source);
    // This run leaves the source at its end, and each Stream() below prepares the same report
    // again from the first record.
    auto kept = layout.report.Prepare();
    ASSERT_TRUE(kept);
    TempDir dir;
    ExportPdf(*kept, dir.File("kept.pdf"));
    ExportPdf(layout.report.Stream(), dir.File("streamed.pdf"));
    EXPECT_EQ(PdfPageCount(dir.File("streamed.pdf")), static_cast<int>(kept->Pages.size()));
    // Compared inside EXPECT_TRUE, so a difference does not print two whole PDF files into the
    // test log.
    EXPECT_TRUE(PdfBytesWithoutDate(dir.File("kept.pdf")) ==
                PdfBytesWithoutDate(dir.File("streamed.pdf")));
    EXPECT_EQ(ToRtf(*kept), ToRtf(layout.report.Stream()));
  }
}

// Label placement: a label that fits its text keeps the point its alignment gives.
TEST(BandLayoutTest, AutoSizedLabelsKeepTheirAlignmentPoint) {
  Band band("Band", BandType::Detail, 50);
  // The box runs from 50 to 648, so its middle is 50 + 598 / 2 = 349. The shrunk text must stay
  // centred on that point, whatever width the font gives it.
  Control& centred = band.Add({"Centred", ControlKind::Label, 50, 0, 598, 35});
  centred.Alignment = TextAlignment::Centre;
  centred.AutoSize = true;
  centred.Caption = "Art. 1.  Oggetto";
  // A left-aligned label shrinks towards its left edge, so X stays 337.
  Control& left = band.Add({"Left", ControlKind::Label, 337, 16, 97, 15});
  left.AutoSize = true;
  left.Caption = "12";
  BandContext context;
  context.Width = 718;
  context.BaseFont = {"Sans", 13, clBlack, fsBold};
  BandLayout layout = LayoutBand(band, context);
  // Stops the test here if a label is missing, since the lines below index both entries.
  ASSERT_EQ(layout.Texts.size(), 2u);
  const PlacedText& text = layout.Texts[0];
  EXPECT_NEAR(text.X + text.Paragraph->Width() / 2, 349, 1e-6);
  EXPECT_DOUBLE_EQ(text.Y, 0);
  EXPECT_DOUBLE_EQ(layout.Texts[1].X, 337);
  // The labels fit inside the band, and a band without AutoSize keeps its design height.
  EXPECT_DOUBLE_EQ(layout.Height, 50);
}

TEST(BandLayoutTest, LabelWiderThanTheBandIsCutWithAnEllipsis) {
  Band band("Band", BandType::Detail, 20);
  Control& label = band.Add({"Long", ControlKind::Label, 0, 0, 100, 20});
  label.Alignment = TextAlignment::Centre;
  // 300 letters at 16 px are far wider than the band. The limit checked is the band's 718 px, not
  // the label's own 100.
  label.Caption = std::string(300, 'x');
  BandContext context;
  context.Width = 718;
  context.BaseFont = {"Sans", 16, clBlack, 0};
  BandLayout layout = LayoutBand(band, context);
  ASSERT_EQ(layout.Texts.size(), 1u);
  EXPECT_LE(layout.Texts[0].Paragraph->Width(), 718 + 1e-6);
  // The box is centred on 50, so a text 718 px wide would start near 50 - 359 = -309. It has to be
  // moved right to stay on the band.
  EXPECT_GE(layout.Texts[0].X, 0);
  // A label that is too long is shortened on its single line, not wrapped onto a second.
  EXPECT_EQ(layout.Texts[0].Paragraph->Lines().size(), 1u);
}

TEST(BandLayoutTest, PlainParagraphsSplitAtEveryLineEnd) {
  // CR LF counts as one line end, while CR CR counts as two and gives the empty paragraph before
  // "quattro". The line feed at the end adds no paragraph.
  auto text = PlainParagraphs("uno\r\ndue\ntre\r\rquattro\n", paJustify);
  std::vector<std::string> lines;
  for (const auto& paragraph : text.Paragraphs) {
    EXPECT_EQ(paragraph.Alignment, paJustify);
    // The empty paragraph needs a run as well, with empty text: at(0) throws if there is none.
    lines.push_back(paragraph.Runs.at(0).Text);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"uno", "due", "tre", "", "quattro"}));
  // An empty text gives no paragraph, not one empty paragraph, so an empty field adds no height to
  // a band.
  EXPECT_TRUE(PlainParagraphs("", paLeft).Paragraphs.empty());
}

TEST(BandLayoutTest, FixedBandGrowsWithItsTextAndAutoSizeFitsIt) {
  Band fixed("Fixed", BandType::Detail, 53);
  // The memo ends at 36 + 17 = 53, exactly the bottom of the band, so any text taller than 17 px
  // makes the band grow.
  fixed.Add({"Text", ControlKind::DataMemo, 50, 36, 598, 17}).DataField = "body";
  MemorySource source({MemorySource::Row{{"body", "a\nb\nc"}}});
  // Puts the source on its record before the layout reads the field.
  source.First();
  BandContext context;
  context.Width = 718;
  context.BaseFont = {"Sans", 16, clBlack, 0};
  context.Source = &source;
  BandLayout grown = LayoutBand(fixed, context);
  double textHeight = 0;
  for (const auto& text : grown.Texts) textHeight += text.Paragraph->Height();
  // The band grows by what the text needs beyond the memo's 17 px. Text 57 px high, for example,
  // would give 53 + 57 - 17 = 93.
  EXPECT_NEAR(grown.Height, 53 + textHeight - 17, 1e-6);

  MemorySource empty({MemorySource::Row{{"body", ""}}});
  empty.First();
  context.Source = &empty;
  // Without AutoSize the band can grow but does not shrink, even when its memo is empty.
  EXPECT_DOUBLE_EQ(LayoutBand(fixed, context).Height, 53);

  Band autoSize("Auto", BandType::Detail, 120);
  autoSize.AutoSize = true;
  // Inner margins are in millimetres, while positions and heights are in pixels, hence the
  // conversion in the checks below.
  autoSize.InnerMargins = {10, 10, 10, 10};
  Control& memo = autoSize.Add({"Text", ControlKind::DataMemo, 38, 40, 642, 19});
  memo.Placement = HorizontalPlacement::BetweenInnerMargins;
  memo.DataField = "body";
  // Back to the three-line record. The context holds a pointer, so the source must live as long as
  // the context is used.
  context.Source = &source;
  BandLayout fitted = LayoutBand(autoSize, context);
  ASSERT_EQ(fitted.Texts.size(), 3u);
  // The placement overrides the memo's own Left of 38: the text starts at the inner margin.
  EXPECT_NEAR(fitted.Texts[0].X, 10 * kPixelsPerMillimetre, 1e-9);
  // The height is the memo's top, its text and the bottom inner margin. Neither the band's design
  // height of 120 nor the memo's 19 enters into it.
  EXPECT_NEAR(fitted.Height, 40 + textHeight + 10 * kPixelsPerMillimetre, 1e-6);
}

}  // namespace
