#pragma once
// A banded report: its layout (page, base font, bands), its record source and its
// preparation into pages.
//
// Preparation raises the report's before-print event, moves the source to its first record and,
// for every record up to the end, raises each detail band's before-print event, lays the band
// out (data-bound controls read the current record), places it and raises its after-print
// event. Header (every page), title (first page) and footer (bottom of every page) bands are
// printed as their types say, with their events. Paginator (paginator.h) states where bands go,
// including the split of a band taller than a page.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/page.h"

namespace pattario::report {

// The records a report walks: a cursor with the data-bound fields of its current record.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual std::string FieldAsString(std::string_view field) const = 0;
  // The field as a whole number: 0 when empty; a text that spells no whole number throws
  // std::runtime_error. A source over typed fields overrides it with their own conversion.
  virtual std::int64_t FieldAsInteger(std::string_view field) const;
  virtual int RecordCount() const { return -1; }  // -1 when unknown
};

struct PrepareProgress {
  int Record = 0;        // records done
  int RecordCount = -1;  // of how many, -1 when unknown
  int Pages = 0;         // pages begun
};

struct PrepareOptions {
  // Called after each record; returning false cancels the preparation. A progress window runs
  // its events here.
  std::function<bool(const PrepareProgress&)> OnProgress;
};

// Receives a page once it is finished, its footer printed; the preparation keeps no page.
using PageConsumer = std::function<void(Page page)>;

class Report {
 public:
  std::string Name;
  PageSetup Page;
  Font BaseFont;
  RecordSource* DataSource = nullptr;  // not owned; no detail band is printed without one
  std::vector<std::unique_ptr<Band>> Bands;

  // Raised first; the report is prepared when the flag is still true.
  std::function<void(Report& sender, bool& printIt)> BeforePrint;

  Band& Add(Band band);

  // Prepares every page anew from the source's current contents. Returns nothing when the
  // preparation was cancelled through the progress callback or the report's before-print
  // event; an exception from the source or an event ends it and reaches the caller.
  std::optional<PreparedReport> Prepare(const PrepareOptions& options = {});

  // Prepares the pages as Prepare does, handing each one to onPage as soon as it is finished:
  // a caller that renders and drops them needs memory for one page at a time, however long the
  // report. Returns the number of pages, nothing when the preparation was cancelled.
  std::optional<int> PrepareEach(const PageConsumer& onPage, const PrepareOptions& options = {});

  // The pages for an export that takes them one at a time: every visit prepares the report
  // anew through PrepareEach; a cancelled preparation throws std::runtime_error. The report
  // outlives the stream.
  PageStream Stream(const PrepareOptions& options = {});
};

}  // namespace pattario::report
