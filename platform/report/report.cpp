/*
 * Turns a report's bands and records into finished pages, one at a time. PrepareEach raises the
 * report's event and hands over to a Preparation object, which reserves the title, header and
 * footer heights, then walks the records. Each detail band is laid out, given its positions by the
 * paginator and written to the page in progress; a position on a later page first closes the
 * current one with its footer and opens the next. Prepare collects the pages that come out, while
 * Stream passes them to a visitor and runs the whole preparation again on each visit.
 */
#include "platform/report/report.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "platform/report/bandlayout.h"
#include "platform/report/paginator.h"

namespace pattario::report {

// The whole text must be consumed: "12a" stops at the "a" and throws, as do a leading space, a
// plus sign and a value beyond 64 bits.
std::int64_t RecordSource::FieldAsInteger(std::string_view field) const {
  std::string text = FieldAsString(field);
  if (text.empty()) return 0;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end)
    throw std::runtime_error("\"" + text + "\" is an invalid integer");
  return value;
}

// The control lives in its own allocation, so the returned reference stays valid when later
// additions make the vector grow.
Control& Band::Add(Control control) {
  Controls.push_back(std::make_unique<Control>(std::move(control)));
  return *Controls.back();
}

Band& Report::Add(Band band) {
  Bands.push_back(std::make_unique<Band>(std::move(band)));
  return *Bands.back();
}

namespace {

// One run of a report: the page being filled and the bands that frame every page. A page
// leaves the run as soon as its footer is printed.
class Preparation {
 public:
  // The first title, header and footer bands win and later ones are ignored; detail bands are all
  // kept, in their order in the report.
  Preparation(Report& report, const PageConsumer& onPage) : m_report(report), m_onPage(onPage) {
    for (const auto& band : report.Bands) {
      if (band->Type == BandType::Title && !m_title) m_title = band.get();
      if (band->Type == BandType::Header && !m_header) m_header = band.get();
      if (band->Type == BandType::Footer && !m_footer) m_footer = band.get();
      if (band->Type == BandType::Detail) m_details.push_back(band.get());
    }
    const PageSetup& page = report.Page;
    PageFrame frame;
    frame.Top = page.TopMargin;
    frame.Bottom = page.Height - page.BottomMargin;
    frame.TitleHeight = MeasuredHeight(m_title);
    frame.HeaderHeight = MeasuredHeight(m_header);
    frame.FooterHeight = MeasuredHeight(m_footer);
    m_paginator.emplace(frame);
  }

  // The number of pages, nothing when cancelled.
  std::optional<int> Run(const PrepareOptions& options) {
    BeginPage();
    RecordSource* source = m_report.DataSource;
    if (source) {
      PrepareProgress progress;
      progress.RecordCount = source->RecordCount();
      for (source->First(); !source->Eof(); source->Next()) {
        for (Band* band : m_details) PrintDetail(*band);
        ++progress.Record;
        progress.Pages = m_pagesBegun;
        // Cancelling skips EndPage, so the page in progress is dropped, while pages finished
        // earlier have already gone to the consumer.
        if (options.OnProgress && !options.OnProgress(progress)) return std::nullopt;
      }
    }
    EndPage();
    return m_pagesBegun;
  }

 private:
  BandContext Context() const {
    BandContext context;
    context.Width = m_report.Page.BandWidth();
    context.BaseFont = m_report.BaseFont;
    context.Source = m_report.DataSource;
    // The constructor measures the frame bands before a page is begun, when the count is still 0;
    // they are measured as on page 1.
    context.PageNumber = std::max(m_pagesBegun, 1);
    return context;
  }

  // Frame bands keep the height they have at the start: their place on every page is reserved
  // before the details are placed.
  double MeasuredHeight(const Band* band) const {
    return band ? LayoutBand(*band, Context()).Height : 0;
  }

  // Prints a frame band at y, with its events.
  void PrintFrame(Band* band, double y) {
    if (!band) return;
    bool printIt = true;
    if (band->BeforePrint) band->BeforePrint(*band, printIt);
    // A band refused by its event leaves its reserved space blank, since the paginator's frame is
    // already fixed.
    if (!printIt) return;
    BandLayout layout = LayoutBand(*band, Context());
    EmitSlice(layout, 0, layout.Height, m_report.Page.LeftMargin, y, m_page);
    if (band->AfterPrint) band->AfterPrint(*band);
  }

  void BeginPage() {
    m_page = Page();
    m_page.Number = ++m_pagesBegun;
    m_page.Width = m_report.Page.Width;
    m_page.Height = m_report.Page.Height;
    PrintFrame(m_header, m_paginator->HeaderY());
    if (m_pagesBegun == 1) PrintFrame(m_title, m_paginator->TitleY());
  }

  void EndPage() {
    PrintFrame(m_footer, m_paginator->FooterY());
    m_onPage(std::move(m_page));
  }

  void PrintDetail(Band& band) {
    bool printIt = true;
    if (band.BeforePrint) band.BeforePrint(band, printIt);
    if (!printIt) return;
    BandLayout layout = LayoutBand(band, Context());
    for (const Placement& placement : m_paginator->Place({layout.Height, layout.Breaks})) {
      // Placement pages count from 0 and m_pagesBegun from 1: with one page begun, a placement on
      // page 1 closes the first page and begins the second.
      while (m_pagesBegun <= placement.Page) {
        EndPage();
        BeginPage();
      }
      EmitSlice(layout, placement.From, placement.To, m_report.Page.LeftMargin, placement.Y,
                m_page);
    }
    if (band.AfterPrint) band.AfterPrint(band);
  }

  Report& m_report;
  const PageConsumer& m_onPage;
  Band* m_title = nullptr;
  Band* m_header = nullptr;
  Band* m_footer = nullptr;
  std::vector<Band*> m_details;
  std::optional<Paginator> m_paginator;
  Page m_page;
  int m_pagesBegun = 0;
};

}  // namespace

std::optional<PreparedReport> Report::Prepare(const PrepareOptions& options) {
  PreparedReport prepared;
  prepared.Title = Name;
  // The type is qualified because inside Report the plain name Page means the page setup member.
  auto keep = [&prepared](report::Page page) { prepared.Pages.push_back(std::move(page)); };
  if (!PrepareEach(keep, options)) return std::nullopt;
  return prepared;
}

std::optional<int> Report::PrepareEach(const PageConsumer& onPage, const PrepareOptions& options) {
  bool printIt = true;
  if (BeforePrint) BeforePrint(*this, printIt);
  if (!printIt) return std::nullopt;
  // The bands are measured here, after the event, so changes it makes to bands or page setup are
  // taken into account.
  return Preparation(*this, onPage).Run(options);
}

PageStream Report::Stream(const PrepareOptions& options) {
  return PageStream(Name, [this, options](const PageStream::Visitor& visit) {
    if (!PrepareEach([&visit](report::Page page) { visit(page); }, options))
      throw std::runtime_error("il report " + Name + " non è stato preparato");
  });
}

}  // namespace pattario::report
