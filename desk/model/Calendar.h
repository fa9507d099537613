#pragma once
// Calendar helpers of the Sunday-first Gregorian calendar. Weekdays are
// 0 = Sunday .. 6 = Saturday.

#include "DateTime.h"

namespace vel {

int WeekdayOf(int year, int month, int day);
int DaysInMonth(int year, int month);
// Number of Sunday-first week rows the month spans (4 to 6).
int WeeksInMonth(int year, int month);
// Day of the n-th (1..4, or 5 = last) given weekday of the month; -1 if none.
int NthWeekdayOfMonth(int year, int month, int n, int weekday);
// A day offset taken at most one step into a neighbouring month.
DateTime NormalizedDate(int year, int month, int day);
DateTime NormalizedDate(int year, int month, int day, int addDays);
DateTime TwentiethOfPreviousMonth(int year, int month);
DateTime TenthOfNextMonth(int year, int month);

}  // namespace vel
