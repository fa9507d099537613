#pragma once
// When an item occurs and when its next alarm is due.

#include "DateTime.h"
#include "ScheduleItem.h"

namespace vel {

// Whether the item has an occurrence touching [windowStart, windowEnd): a
// whole day (midnight to the next midnight) or a half-hour slot of one day.
bool OccursOn(const ScheduleItem& item, const DateTime& windowStart, const DateTime& windowEnd);

// The next alarm moment after the current minute of `now`, or NoNextAlarm()
// when there is none. Only for items whose Alarm is not NoAlarm.
DateTime NextAlarmTime(const ScheduleItem& item, const DateTime& now);

}  // namespace vel
