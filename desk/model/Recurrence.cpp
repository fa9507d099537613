#include "Recurrence.h"

// Placeholder until the rules land.
namespace vel {
bool OccursOn(const ScheduleItem&, const DateTime&, const DateTime&) { return false; }
DateTime NextAlarmTime(const ScheduleItem&, const DateTime&) { return NoNextAlarm(); }
}  // namespace vel
