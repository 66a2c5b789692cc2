#pragma once
// The walk the outline and the search index make over the article record set.
#include <functional>

namespace pattario {

class Table;

// Resolves a pending record, then visits every record in order (First, then Next as many times
// as the record set counts records) with the bound controls held still, and goes back to the
// record that was current: the shorter way, from the last record back or from the first on.
// A failure propagates after the controls are released.
void VisitEveryRecord(Table& table, const std::function<void()>& visit);

}  // namespace pattario
