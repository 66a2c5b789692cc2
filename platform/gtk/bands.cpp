#include "platform/gtk/bands.h"

#include <algorithm>
#include <numeric>

namespace pattario {

namespace {
// The least height of a child: a text view keeps a line or two and its scroll bar.
constexpr int kMinimumHeight = 48;
}  // namespace

std::vector<int> ShareHeights(const std::vector<int>& heights, const std::vector<int>& minimums,
                              int total) {
  const std::size_t n = heights.size();
  std::vector<int> shares(n, 0);
  if (n == 0) return shares;
  total = std::max(total, 0);
  const long sum = std::accumulate(heights.begin(), heights.end(), 0L);
  int given = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    shares[i] = sum > 0 ? static_cast<int>((static_cast<long>(total) * heights[i] + sum / 2) / sum) : 0;
    given += shares[i];
  }
  shares.back() = total - given;
  // Any share under its minimum takes from those above theirs, the largest surplus first.
  for (std::size_t i = 0; i < n; ++i) {
    while (shares[i] < minimums[i]) {
      std::size_t donor = n;
      for (std::size_t j = 0; j < n; ++j)
        if (j != i && shares[j] > minimums[j] &&
            (donor == n || shares[j] - minimums[j] > shares[donor] - minimums[donor]))
          donor = j;
      if (donor == n) break;  // too small for every minimum: as it comes
      const int moved = std::min(minimums[i] - shares[i], shares[donor] - minimums[donor]);
      shares[donor] -= moved;
      shares[i] += moved;
    }
  }
  return shares;
}

ShareBox::ShareBox() { set_has_window(false); }

// Children still here are members of the window declared before the stack: they are let go
// rather than destroyed with it, and are destroyed as members later.
ShareBox::~ShareBox() {
  const std::vector<Share> children = std::move(m_shares);
  m_shares.clear();
  for (const Share& share : children) gtk_widget_unparent(share.Native);
}

void ShareBox::Append(Gtk::Widget& child, int height, int minimum) {
  m_shares.push_back({&child, child.gobj(), height, minimum < 0 ? kMinimumHeight : minimum});
  child.set_parent(*this);
}

void ShareBox::on_size_request(Gtk::Requisition* requisition) {
  int width = 0;
  for (const Share& share : m_shares) {
    if (!gtk_widget_get_visible(share.Native)) continue;
    GtkRequisition wanted;
    gtk_widget_size_request(share.Native, &wanted);
    width = std::max(width, wanted.width);
  }
  requisition->width = width;
  requisition->height = 0;
  for (const Share& share : m_shares) requisition->height += share.Minimum;
}

void ShareBox::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  std::vector<int> heights, minimums;
  for (const Share& share : m_shares) {
    heights.push_back(share.Height);
    minimums.push_back(share.Minimum);
  }
  const std::vector<int> shares = ShareHeights(heights, minimums, allocation.get_height());
  int y = allocation.get_y();
  for (std::size_t i = 0; i < m_shares.size(); ++i) {
    GtkAllocation place{allocation.get_x(), y, allocation.get_width(), shares[i]};
    gtk_widget_size_allocate(m_shares[i].Native, &place);
    y += shares[i];
  }
}

void ShareBox::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  for (const Share& share : std::vector<Share>(m_shares)) callback(share.Native, data);
}

void ShareBox::on_remove(Gtk::Widget* child) {
  auto found = std::find_if(m_shares.begin(), m_shares.end(), [child](const Share& share) {
    return share.Child == child || share.Native == child->gobj();
  });
  if (found == m_shares.end()) return;
  GtkWidget* native = found->Native;
  // Out of the list first: unparenting may walk the children, and this one is going.
  m_shares.erase(found);
  const bool visible = gtk_widget_get_visible(native);
  gtk_widget_unparent(native);
  if (visible) queue_resize();
}

void WideRow::on_size_request(Gtk::Requisition* requisition) {
  Gtk::Alignment::on_size_request(requisition);
  requisition->width = 0;
}

void WideRow::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  GtkRequisition wanted;
  gtk_widget_get_child_requisition(child->gobj(), &wanted);
  Gtk::Allocation place(allocation.get_x(), allocation.get_y(),
                        std::max(wanted.width, allocation.get_width()), allocation.get_height());
  child->size_allocate(place);
}

}  // namespace pattario
