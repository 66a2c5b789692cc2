#pragma once
// What two readings of a list have in common, for views that change only the rows that
// changed: the elements a longest common subsequence keeps (Myers' difference algorithm, in
// time (old + new) x edits). A caller whose readings differ by more than it wants to patch
// gives a bound on the edits and makes its rows anew when it is passed.
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pattario {

// The pairs (old index, new index) of the elements kept, in increasing order of both, when
// at most `maxEdits` elements are removed and inserted; nothing when more are.
// `same(i, j)`: old element i is new element j.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> KeptElements(
    std::size_t oldCount, std::size_t newCount,
    const std::function<bool(std::size_t, std::size_t)>& same, std::size_t maxEdits);

}  // namespace pattario
