/*
 * Records where the view drew an item in its fixed slot array, orders items for display with
 * three-way comparisons, and converts a lead time in seconds to the number and unit the editor
 * shows.
 */
#include "ScheduleItem.h"

namespace vel {

bool ScheduleItem::AddCellRect(const Rect& r) {
    for (Rect& slot : CellRects) {
        if (slot.IsNone()) {
            slot = r;
            return true;
        }
    }
    return false;
}

int CompareByStart(const ScheduleItem& a, const ScheduleItem& b) {
    if (a.Start < b.Start) return -1;
    if (a.Start > b.Start) return 1;
    return 0;
}

int CompareByLength(const ScheduleItem& a, const ScheduleItem& b) {
    const TimeSpan la = a.End - a.Start;
    const TimeSpan lb = b.End - b.Start;
    if (la > lb) return -1;
    if (la < lb) return 1;
    return 0;
}

int AlarmLead::UnitSeconds() const {
    switch (unit) {
    case AlarmUnit::Days: return 86400;
    case AlarmUnit::Hours: return 3600;
    case AlarmUnit::Minutes: break;
    }
    return 60;
}

// For example, 7200 gives 2 hours, 0 gives 0 days, and 90 gives 1 minute because the division
// truncates.
AlarmLead AlarmLeadOf(int alarm) {
    if (alarm < 0) return {5, AlarmUnit::Minutes};
    if (alarm % 86400 == 0) return {alarm / 86400, AlarmUnit::Days};
    if (alarm % 3600 == 0) return {alarm / 3600, AlarmUnit::Hours};
    return {alarm / 60, AlarmUnit::Minutes};
}

}  // namespace vel
