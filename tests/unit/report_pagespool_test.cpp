// Prepared pages kept on disk and read back: every page of the rich-text layout, over articles
// with formatting, marks and a paragraph long enough to be laid out in pieces, paints the same
// pixels and gives the same text after the round trip; a damaged page is refused, not shown.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/export.h"
#include "platform/report/pagespool.h"
#include "platform/rtf/rtf.h"
#include "reports/repp.h"
#include "tests/unit/report_memory_source.h"

namespace {

using namespace pattario;
using pattario::testing::MemorySource;

std::string ArticleRtf(int number, std::size_t paragraphBytes) {
  TFontParams plain{"FreeSans", 11};
  TFontParams bold = plain;
  bold.Style = fsBold;
  TFontParams coloured = plain;
  coloured.Color = 0x0000ff;
  coloured.HasBkClr = true;
  coloured.BkColor = 0x00ffff;
  RichText text;
  for (int i = 0; i < 4; ++i) {
    Paragraph paragraph;
    paragraph.Alignment = i % 2 ? paJustify : paCenter;
    paragraph.Runs.push_back({"Art. " + std::to_string(number) + "." + std::to_string(i) + " ", bold});
    std::string body;
    while (body.size() < (i == 3 ? paragraphBytes : 300))
      body += "L'appaltatore \u00e8 tenuto a eseguire le opere a regola d'arte, \u20ac 12.500 ";
    paragraph.Runs.push_back({body, i == 1 ? coloured : plain});
    paragraph.BreakFont = plain;
    text.Paragraphs.push_back(std::move(paragraph));
  }
  return WriteRtf(text);
}

report::PreparedReport Prepared(MemorySource& source) {
  TRepF window(source);
  std::optional<report::PreparedReport> prepared = window.Repo.Prepare();
  if (!prepared) throw std::runtime_error("not prepared");
  return std::move(*prepared);
}

std::vector<unsigned char> Pixels(const report::Page& page) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(page.Width),
                                 static_cast<int>(page.Height));
  cairo_t* cr = cairo_create(surface);
  report::PaintPage(page, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> pixels(
      data, data + cairo_image_surface_get_stride(surface) * cairo_image_surface_get_height(surface));
  cairo_surface_destroy(surface);
  return pixels;
}

TEST(PageSpoolTest, EveryPageReadBackPaintsAndReadsAsPrepared) {
  // Article 2's last paragraph is laid out in pieces (longer than a normal paragraph) and runs
  // over several pages.
  std::vector<MemorySource::Row> rows;
  for (int i = 1; i <= 6; ++i)
    rows.push_back({{"NumArti", std::to_string(i)},
                    {"DesArti", "Titolo \u00ab" + std::to_string(i) + "\u00bb"},
                    {"TestoArti", ArticleRtf(i, i == 2 ? 90 * 1024 : 600)},
                    {"testomemo", ""}});
  MemorySource source(rows);
  const report::PreparedReport prepared = Prepared(source);
  ASSERT_GT(prepared.Pages.size(), 10u);

  report::PageSpool spool(prepared.Title);
  for (const report::Page& page : prepared.Pages) spool.Add(page);
  ASSERT_EQ(spool.Count(), static_cast<int>(prepared.Pages.size()));
  EXPECT_EQ(spool.Title(), prepared.Title);
  // Read back out of order, as a user jumps about.
  for (int index : {static_cast<int>(prepared.Pages.size()) - 1, 0, 5, 1, 3}) {
    SCOPED_TRACE("page " + std::to_string(index + 1));
    const report::Page& original = prepared.Pages[static_cast<std::size_t>(index)];
    const report::Page back = spool.Load(index);
    EXPECT_EQ(back.Number, original.Number);
    EXPECT_EQ(back.Items.size(), original.Items.size());
    EXPECT_TRUE(report::EncodePage(back) == report::EncodePage(original));
    EXPECT_EQ(WriteRtf(report::PageText(back)), WriteRtf(report::PageText(original)));
    EXPECT_TRUE(Pixels(back) == Pixels(original)) << "the page paints differently";
  }
  // The whole report, one page at a time, as exports take it.
  int streamed = 0;
  spool.Stream().ForEach([&](const report::Page& page) { EXPECT_EQ(page.Number, ++streamed); });
  EXPECT_EQ(streamed, spool.Count());
  EXPECT_THROW(spool.Load(spool.Count()), std::out_of_range);
}

TEST(PageSpoolTest, ADamagedPageIsRefusedWithAMessage) {
  std::vector<MemorySource::Row> rows{{{"NumArti", "1"},
                                       {"DesArti", "Uno"},
                                       {"TestoArti", ArticleRtf(1, 600)},
                                       {"testomemo", ""}}};
  MemorySource source(rows);
  const std::string bytes = report::EncodePage(Prepared(source).Pages.front());
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    EXPECT_THROW(report::DecodePage(bytes.substr(0, cut)), std::runtime_error);
  }
  std::string longer = bytes + "x";
  EXPECT_THROW(report::DecodePage(longer), std::runtime_error);
}

}  // namespace
