#include "platform/report/paginator.h"

#include <algorithm>

namespace pattario::report {

namespace {
// Heights come from text measurement in fractions of a pixel: compare with a tolerance.
constexpr double kEpsilon = 1e-6;
}  // namespace

Paginator::Paginator(const PageFrame& frame) : m_frame(frame), m_cursor(BodyTop(0)) {}

double Paginator::BodyTop(int page) const {
  return m_frame.Top + m_frame.HeaderHeight + (page == 0 ? m_frame.TitleHeight : 0);
}

void Paginator::NewPage() {
  ++m_page;
  m_cursor = BodyTop(m_page);
  m_pageHasBands = false;
}

std::vector<Placement> Paginator::Place(const BandRequest& band) {
  std::vector<Placement> placements;
  double room = FooterY() - m_cursor;
  bool fitsHere = band.Height <= room + kEpsilon;
  bool fitsEmptyPage = band.Height <= EmptyPageRoom() + kEpsilon;
  if (!fitsHere && (fitsEmptyPage || m_pageHasBands)) {
    NewPage();
    room = FooterY() - m_cursor;
  }
  if (band.Height <= room + kEpsilon) {
    placements.push_back({m_page, m_cursor, 0, band.Height});
    m_cursor += band.Height;
    m_pageHasBands = true;
    return placements;
  }
  // Taller than the room of an empty page: split at line bottoms.
  double from = 0;
  while (band.Height - from > room + kEpsilon) {
    double limit = from + room;
    auto after = std::upper_bound(band.Breaks.begin(), band.Breaks.end(), limit + kEpsilon);
    double to = limit;
    if (after != band.Breaks.begin() && *(after - 1) > from + kEpsilon) to = *(after - 1);
    if (room <= kEpsilon) to = from;  // a frame that leaves no room: nothing can be placed
    if (to > from) placements.push_back({m_page, m_cursor, from, to});
    from = to;
    NewPage();
    room = FooterY() - m_cursor;
    if (room <= kEpsilon) break;  // never loop on a page without room
  }
  placements.push_back({m_page, m_cursor, from, band.Height});
  m_cursor += band.Height - from;
  m_pageHasBands = true;
  return placements;
}

}  // namespace pattario::report
