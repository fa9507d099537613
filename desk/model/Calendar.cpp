/*
 * Gregorian calendar arithmetic on plain year, month and day integers, with weekdays 0..6 from
 * Sunday. WeekdayOf and DaysInMonth are the base the other helpers build on. The normalising
 * helpers move a day at most one month over and leave range checks to MakeDate.
 */
#include "Calendar.h"

namespace vel {

int WeekdayOf(int year, int month, int day) {
    static const int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12) return -1;
    // January and February count as the previous year, so the leap day falls at the end of the
    // counted year. Example 2024-01-01: y=2023, 2023+505-20+5+0+1=2514, and 2514 % 7 = 1, Monday.
    const int y = month < 3 ? year - 1 : year;
    // The second modulo keeps the result in 0..6 when y is negative.
    return ((y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7 + 7) % 7;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

int WeeksInMonth(int year, int month) {
    // Example 2024-02: the 1st is a Thursday (4), 4+29-1=32, and 32/7+1 gives 5 rows.
    return (WeekdayOf(year, month, 1) + DaysInMonth(year, month) - 1) / 7 + 1;
}

int NthWeekdayOfMonth(int year, int month, int n, int weekday) {
    if (n < 1 || n > 5 || weekday < 0 || weekday > 6) return -1;
    const int last = DaysInMonth(year, month);
    if (last == 0) return -1;
    if (n == 5) {
        const int lastWeekday = WeekdayOf(year, month, last);
        // Steps back from the month's last day to the wanted weekday, which is always within the
        // final seven days.
        return last - (lastWeekday - weekday + 7) % 7;
    }
    // The first match is at most day 7, so n = 1..4 reaches at most day 28 and never leaves the
    // month.
    const int first = 1 + (weekday - WeekdayOf(year, month, 1) + 7) % 7;
    return first + 7 * (n - 1);
}

DateTime NormalizedDate(int year, int month, int day) {
    if (day <= 0) {
        const int py = month == 1 ? year - 1 : year;
        const int pm = month == 1 ? 12 : month - 1;
        // Only one month back: day 0 becomes the previous month's last day, and a day below minus
        // that month's length still reaches MakeDate negative, which makes it invalid.
        return MakeDate(py, pm, day + DaysInMonth(py, pm));
    }
    const int length = DaysInMonth(year, month);
    if (day > length) {
        const int ny = month == 12 ? year + 1 : year;
        const int nm = month == 12 ? 1 : month + 1;
        // A day more than one month past the end passes a day above the next month's length to
        // MakeDate, which carries it on or rejects it above 31.
        return MakeDate(ny, nm, day - length);
    }
    return MakeDate(year, month, day);
}

DateTime NormalizedDate(int year, int month, int day, int addDays) {
    return NormalizedDate(year, month, day + addDays);
}

DateTime TwentiethOfPreviousMonth(int year, int month) {
    return month == 1 ? MakeDate(year - 1, 12, 20) : MakeDate(year, month - 1, 20);
}

DateTime TenthOfNextMonth(int year, int month) {
    return month == 12 ? MakeDate(year + 1, 1, 10) : MakeDate(year, month + 1, 10);
}

}  // namespace vel
