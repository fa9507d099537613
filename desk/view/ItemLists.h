#pragma once
// The in-memory lists the view paints from and the alarm dispatcher scans.

namespace vel {

struct GlobalState;

// Refills VisibleItems (own items of the period around PeriodDate, repeating
// items always) and AlarmItems (own items whose alarm falls before now + 2
// hours) from the store, both sorted for the current ViewMode. OwnSelection
// becomes -1 when it no longer names an item.
void RebuildItemLists(GlobalState& state);

}  // namespace vel
