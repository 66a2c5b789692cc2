#pragma once
// Where the bands of a report go on its pages: a GUI-free class that knows only heights.
//
// Rules:
// - every page has the header band at its top (when the report has one) and the footer band at
//   its bottom; the first page has the title band below the header;
// - a band is printed whole: when it does not fit into the room left above the footer, it starts
//   on the next page;
// - a band taller than the room of an empty page (our choice) starts on
//   a page of its own (the next one, unless the current page holds no band yet) and is split
//   across pages at the bottom of a line of text, so no line is cut; only when not even one line
//   fits is it cut at the bottom of the room.
#include <vector>

namespace pattario::report {

// The room of a page, in pixels from the top edge of the paper.
struct PageFrame {
  double Top = 0;     // top margin
  double Bottom = 0;  // paper height minus the bottom margin
  double TitleHeight = 0;
  double HeaderHeight = 0;
  double FooterHeight = 0;
};

// A band to place: its height, and the offsets (from its top, ascending) where it may be split,
// the bottoms of its lines of text.
struct BandRequest {
  double Height = 0;
  std::vector<double> Breaks;
};

// One piece of a band on a page: the band's part [From, To) is printed at Y on page Page.
struct Placement {
  int Page = 0;  // 0-based
  double Y = 0;
  double From = 0;
  double To = 0;
  bool operator==(const Placement&) const = default;
};

class Paginator {
 public:
  explicit Paginator(const PageFrame& frame);

  // Places the next band; several placements when it is split across pages.
  std::vector<Placement> Place(const BandRequest& band);

  int PageCount() const { return m_page + 1; }
  // Where the title band (first page) and the header band go.
  double HeaderY() const { return m_frame.Top; }
  double TitleY() const { return m_frame.Top + m_frame.HeaderHeight; }
  double FooterY() const { return m_frame.Bottom - m_frame.FooterHeight; }
  // The room for bands on an empty page other than the first.
  double EmptyPageRoom() const { return FooterY() - BodyTop(1); }

 private:
  double BodyTop(int page) const;
  void NewPage();

  PageFrame m_frame;
  int m_page = 0;
  double m_cursor = 0;
  bool m_pageHasBands = false;
};

}  // namespace pattario::report
