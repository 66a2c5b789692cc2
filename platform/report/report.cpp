#include "platform/report/report.h"

#include <charconv>
#include <stdexcept>

#include "platform/report/bandlayout.h"
#include "platform/report/paginator.h"

namespace pattario::report {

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

Control& Band::Add(Control control) {
  Controls.push_back(std::make_unique<Control>(std::move(control)));
  return *Controls.back();
}

Band& Report::Add(Band band) {
  Bands.push_back(std::make_unique<Band>(std::move(band)));
  return *Bands.back();
}

namespace {

// One run of a report: the pages so far and the bands that frame them.
class Preparation {
 public:
  explicit Preparation(Report& report) : m_report(report) {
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
    m_result.Title = report.Name;
  }

  std::optional<PreparedReport> Run(const PrepareOptions& options) {
    BeginPage();
    RecordSource* source = m_report.DataSource;
    if (source) {
      PrepareProgress progress;
      progress.RecordCount = source->RecordCount();
      for (source->First(); !source->Eof(); source->Next()) {
        for (Band* band : m_details) PrintDetail(*band);
        ++progress.Record;
        progress.Pages = static_cast<int>(m_result.Pages.size());
        if (options.OnProgress && !options.OnProgress(progress)) return std::nullopt;
      }
    }
    EndPage();
    return std::move(m_result);
  }

 private:
  BandContext Context() const {
    BandContext context;
    context.Width = m_report.Page.BandWidth();
    context.BaseFont = m_report.BaseFont;
    context.Source = m_report.DataSource;
    context.PageNumber = static_cast<int>(m_result.Pages.size());
    if (context.PageNumber == 0) context.PageNumber = 1;
    return context;
  }

  // Frame bands keep the height they have at the start: their place on every page is reserved
  // before the details are placed.
  double MeasuredHeight(const Band* band) const {
    return band ? LayoutBand(*band, Context()).Height : 0;
  }

  Page& Current() { return m_result.Pages.back(); }

  // Prints a frame band at y, with its events.
  void PrintFrame(Band* band, double y) {
    if (!band) return;
    bool printIt = true;
    if (band->BeforePrint) band->BeforePrint(*band, printIt);
    if (!printIt) return;
    BandLayout layout = LayoutBand(*band, Context());
    EmitSlice(layout, 0, layout.Height, m_report.Page.LeftMargin, y, Current());
    if (band->AfterPrint) band->AfterPrint(*band);
  }

  void BeginPage() {
    Page page;
    page.Number = static_cast<int>(m_result.Pages.size()) + 1;
    page.Width = m_report.Page.Width;
    page.Height = m_report.Page.Height;
    m_result.Pages.push_back(std::move(page));
    PrintFrame(m_header, m_paginator->HeaderY());
    if (m_result.Pages.size() == 1) PrintFrame(m_title, m_paginator->TitleY());
  }

  void EndPage() { PrintFrame(m_footer, m_paginator->FooterY()); }

  void PrintDetail(Band& band) {
    bool printIt = true;
    if (band.BeforePrint) band.BeforePrint(band, printIt);
    if (!printIt) return;
    BandLayout layout = LayoutBand(band, Context());
    for (const Placement& placement : m_paginator->Place({layout.Height, layout.Breaks})) {
      while (static_cast<int>(m_result.Pages.size()) <= placement.Page) {
        EndPage();
        BeginPage();
      }
      EmitSlice(layout, placement.From, placement.To, m_report.Page.LeftMargin, placement.Y,
                Current());
    }
    if (band.AfterPrint) band.AfterPrint(band);
  }

  Report& m_report;
  Band* m_title = nullptr;
  Band* m_header = nullptr;
  Band* m_footer = nullptr;
  std::vector<Band*> m_details;
  std::optional<Paginator> m_paginator;
  PreparedReport m_result;
};

}  // namespace

std::optional<PreparedReport> Report::Prepare(const PrepareOptions& options) {
  bool printIt = true;
  if (BeforePrint) BeforePrint(*this, printIt);
  if (!printIt) return std::nullopt;
  return Preparation(*this).Run(options);
}

}  // namespace pattario::report
