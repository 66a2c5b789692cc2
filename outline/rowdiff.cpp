#include "outline/rowdiff.h"

#include <algorithm>

namespace pattario {

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> KeptElements(
    std::size_t oldCount, std::size_t newCount,
    const std::function<bool(std::size_t, std::size_t)>& same, std::size_t maxEdits) {
  // The common head and tail cost nothing to find and are most of a post's difference.
  std::size_t head = 0;
  while (head < oldCount && head < newCount && same(head, head)) ++head;
  std::size_t tail = 0;
  while (tail < oldCount - head && tail < newCount - head &&
         same(oldCount - 1 - tail, newCount - 1 - tail))
    ++tail;
  const auto n = static_cast<long>(oldCount - head - tail);
  const auto m = static_cast<long>(newCount - head - tail);

  std::vector<std::pair<std::size_t, std::size_t>> kept;
  kept.reserve(std::min(oldCount, newCount));
  for (std::size_t i = 0; i < head; ++i) kept.emplace_back(i, i);
  auto keepTail = [&] {
    for (std::size_t i = tail; i > 0; --i) kept.emplace_back(oldCount - i, newCount - i);
  };
  if (n == 0 || m == 0) {
    if (static_cast<std::size_t>(n + m) > maxEdits) return std::nullopt;
    keepTail();
    return kept;
  }

  // Myers: after d edits, x[k] is the furthest old index reached on diagonal k = x - y.
  // Each step's reach is kept (diagonals -d..d) to walk back the path found.
  const long limit = static_cast<long>(std::min<std::size_t>(maxEdits, oldCount + newCount));
  std::vector<long> reach(static_cast<std::size_t>(2 * limit + 3), 0);
  const long offset = limit + 1;
  std::vector<std::vector<long>> steps;
  auto sameMiddle = [&](long x, long y) {
    return same(head + static_cast<std::size_t>(x), head + static_cast<std::size_t>(y));
  };
  long found = -1;
  for (long d = 0; d <= limit && found < 0; ++d) {
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && reach[offset + k - 1] < reach[offset + k + 1]))
                   ? reach[offset + k + 1]
                   : reach[offset + k - 1] + 1;
      long y = x - k;
      while (x < n && y < m && sameMiddle(x, y)) ++x, ++y;
      reach[offset + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    steps.emplace_back(reach.begin() + (offset - d), reach.begin() + (offset + d + 1));
  }
  if (found < 0) return std::nullopt;

  std::vector<std::pair<std::size_t, std::size_t>> middle;
  long x = n, y = m;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& before = steps[static_cast<std::size_t>(d - 1)];
    auto at = [&](long k) { return before[static_cast<std::size_t>(k + d - 1)]; };
    const long k = x - y;
    const long priorK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
    const long priorX = at(priorK);
    const long priorY = priorX - priorK;
    // The snake after the edit: equal elements from the edit's end to (x, y).
    const long startX = priorK == k + 1 ? priorX : priorX + 1;
    const long startY = startX - k;
    while (x > startX && y > startY) {
      --x, --y;
      middle.emplace_back(head + static_cast<std::size_t>(x), head + static_cast<std::size_t>(y));
    }
    x = priorX;
    y = priorY;
  }
  while (x > 0 && y > 0) {
    --x, --y;
    middle.emplace_back(head + static_cast<std::size_t>(x), head + static_cast<std::size_t>(y));
  }
  kept.insert(kept.end(), middle.rbegin(), middle.rend());
  keepTail();
  return kept;
}

}  // namespace pattario
