#include "outline/walk.h"

#include "platform/data/table.h"

namespace pattario {

void VisitEveryRecord(Table& table, const std::function<void()>& visit) {
  table.ResolvePendingChanges();
  const int count = table.RecordCount();
  if (count == 0) return;
  const int home = table.RecNo();
  table.DisableControls();
  try {
    table.First();
    for (int done = 0; done < count; ++done) {
      if (done > 0) table.Next();
      visit();
    }
    if (count - home <= home - 1) {
      for (int at = count; at > home; --at) table.Prior();
    } else {
      table.First();
      for (int at = 1; at < home; ++at) table.Next();
    }
  } catch (...) {
    // The walk's own failure is the one to report; the controls still must be released.
    try {
      table.EnableControls();
    } catch (...) {
    }
    throw;
  }
  table.EnableControls();
}

}  // namespace pattario
