#pragma once
// Prepared pages as display lists, and the one painter that serves the screen, the printer and
// PDF.
#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/textlayout.h"

namespace pattario::report {

// Lines [FirstLine, FirstLine + LineCount) of a laid-out paragraph, whose top left corner is at
// (X, Y) on the page (Y may lie above the page when the paragraph began on an earlier one).
struct TextItem {
  std::shared_ptr<const ParagraphLayout> Paragraph;
  int FirstLine = 0;
  int LineCount = 0;
  double X = 0;
  double Y = 0;
  std::shared_ptr<const TextMarks> Marks;  // the control's, for a PDF's structure and links
  // Where the text sits on the page, for ordering and export: the top of its first line.
  double Top() const;
};

struct RuleItem {
  double X1 = 0;
  double Y1 = 0;
  double X2 = 0;
  double Y2 = 0;
  double Width = 1;
  TColor Color = clBlack;
};

using DisplayItem = std::variant<TextItem, RuleItem>;

struct Page {
  int Number = 1;      // page numbers start at 1
  double Width = 794;  // the paper, in pixels at 96 dpi
  double Height = 1123;
  std::vector<DisplayItem> Items;
};

// The pages of one run of a report; a report prepared anew gives a new value.
struct PreparedReport {
  std::string Title;        // the report's name, for the window and the PDF's metadata
  std::vector<Page> Pages;  // at least one
};

// Pages handed over one at a time, in order, to whoever paints or writes them: pages kept in
// memory, or a preparation that makes each page when it comes and drops it after the visit
// (Report::Stream).
class PageStream {
 public:
  using Visitor = std::function<void(const Page&)>;
  using Producer = std::function<void(const Visitor&)>;

  // The pages of a prepared report, which outlives the stream. Implicit, so that prepared pages
  // go wherever a stream does.
  PageStream(const PreparedReport& report);
  PageStream(std::string title, Producer producer)
      : Title(std::move(title)), m_producer(std::move(producer)) {}

  std::string Title;  // the report's name, for the PDF's metadata

  void ForEach(const Visitor& visit) const { m_producer(visit); }

 private:
  Producer m_producer;
};

// Paints a page in page pixels (1 unit = 1/96 inch, origin at the paper's top left corner) on a
// white background. The caller sets the scale: 1 for the screen at 100%, the zoom factor for a
// preview, kPointsPerPixel for PDF or for a print operation that uses the full page in points.
// The text was laid out once with unhinted metrics, so every scale shows the same lines.
void PaintPage(const Page& page, cairo_t* cr);

}  // namespace pattario::report
