/*
 * Checks the calendar helpers against fixed dates and against day-by-day counts. Weekdays run from
 * 0 for Sunday to 6, one less than the date-time's own DayOfWeek. Month grids, nth weekdays,
 * normalisation of out-of-range days and the bounds used for loading a month are checked on both
 * sides of year ends.
 */
#include <gtest/gtest.h>

#include "model/Calendar.h"
#include "model/DateTimeText.h"

namespace {

using namespace vel;

TEST(Calendar, WeekdayOf) {
    struct Case {
        int y, m, d, weekday;
    } cases[] = {
        {2005, 8, 15, 1}, {2000, 2, 29, 2}, {2005, 8, 14, 0}, {2005, 10, 1, 6}, {2000, 1, 1, 6},
        {2000, 3, 1, 3},  {1900, 1, 1, 1},  {1899, 12, 30, 6}, {2009, 2, 1, 0}, {2100, 3, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeekdayOf(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m << "-" << c.d;
        // The helper and the date-time's own day of week (1 = Sunday) agree.
        EXPECT_EQ(MakeDate(c.y, c.m, c.d).DayOfWeek(), c.weekday + 1);
    }
}

// WeeksInMonth counts the rows of a Sunday-first grid: October 2005 starts on a Saturday, so 6
// leading cells plus 31 days make 37 cells and 6 rows, while February 2009 starts on a Sunday and
// fills exactly 28 cells, 4 rows.
TEST(Calendar, DaysAndWeeksInMonth) {
    struct Case {
        int y, m, days, weeks;
    } cases[] = {
        {1900, 2, 28, 5},  // February 1900 starts on a Thursday
        {2000, 2, 29, 5}, {2004, 2, 29, 5}, {2005, 2, 28, 5}, {2009, 2, 28, 4},  // 2009-02-01 is a Sunday
        {2005, 10, 31, 6},                                                     // starts on a Saturday
        {2005, 8, 31, 5}, {2005, 4, 30, 5}, {2005, 12, 31, 5}, {2005, 1, 31, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DaysInMonth(c.y, c.m), c.days) << c.y << "-" << c.m;
        EXPECT_EQ(WeeksInMonth(c.y, c.m), c.weeks) << c.y << "-" << c.m;
    }
}

// An n of 5 means the last such weekday, whether the month has four or five, so August 2005, with
// Sundays on the 7th to the 28th, gives 28; an n outside 1 to 5 or a weekday outside 0 to 6 gives
// -1.
TEST(Calendar, NthWeekdayOfMonth) {
    struct Case {
        int y, m, n, weekday, day;
    } cases[] = {
        {2005, 8, 5, 3, 31},  {2005, 8, 1, 0, 7},   {2005, 8, 1, 1, 1},  {2005, 8, 4, 4, 25},
        {2005, 8, 5, 0, 28},  {2005, 11, 4, 4, 24}, {2005, 2, 5, 1, 28}, {2005, 10, 1, 6, 1},
        {2005, 8, 0, 1, -1},  {2005, 8, 6, 1, -1},  {2005, 8, 1, 7, -1}, {2005, 8, 1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NthWeekdayOfMonth(c.y, c.m, c.n, c.weekday), c.day)
            << c.y << "-" << c.m << " n " << c.n << " weekday " << c.weekday;
    }
    // Against a count day by day, for every ordinal and weekday of two years.
    for (int y = 2004; y <= 2005; ++y) {
        for (int m = 1; m <= 12; ++m) {
            for (int weekday = 0; weekday < 7; ++weekday) {
                int count = 0;
                int last = -1;
                // count numbers each match of the weekday; only the first four are checked by
                // position, and the fifth ordinal is checked against the last match once the loop
                // ends.
                for (int d = 1; d <= DaysInMonth(y, m); ++d) {
                    if (WeekdayOf(y, m, d) != weekday) continue;
                    last = d;
                    if (++count <= 4) {
                        EXPECT_EQ(NthWeekdayOfMonth(y, m, count, weekday), d);
                    }
                }
                EXPECT_EQ(NthWeekdayOfMonth(y, m, 5, weekday), last);
            }
        }
    }
}

// A day outside the month moves into the neighbouring month: 2005/10/42 is 42 - 31 = 11 days into
// November, and with day 0 being 28 February, day -5 is the 23rd. The optional fourth argument
// adds days, here across a year end.
TEST(Calendar, NormalizedDateTakesOneStep) {
    struct Case {
        int y, m, d;
        const char* expected;
    } cases[] = {
        {2005, 1, 0, "2004/12/31"},  {2005, 12, 32, "2006/01/01"}, {2005, 3, -5, "2005/02/23"},
        {2005, 8, 15, "2005/08/15"}, {2005, 2, 29, "2005/03/01"},  {2004, 2, 29, "2004/02/29"},
        {2005, 3, 0, "2005/02/28"},  {2004, 3, 0, "2004/02/29"},   {2005, 10, -5, "2005/09/25"},
        {2005, 10, 42, "2005/11/11"},  // the last cell of a six-row month grid
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTimeText(NormalizedDate(c.y, c.m, c.d)), c.expected) << c.y << "-" << c.m << "-" << c.d;
    }
    EXPECT_EQ(NormalizedDate(2005, 12, 31, 1), MakeDate(2006, 1, 1));
    EXPECT_EQ(NormalizedDate(2005, 1, 1, -1), MakeDate(2004, 12, 31));
}

// Each bound crosses into the neighbouring year when the month is January or December.
TEST(Calendar, LoadingBoundsOfAMonth) {
    EXPECT_EQ(TwentiethOfPreviousMonth(2005, 1), MakeDate(2004, 12, 20));
    EXPECT_EQ(TwentiethOfPreviousMonth(2005, 8), MakeDate(2005, 7, 20));
    EXPECT_EQ(TenthOfNextMonth(2005, 12), MakeDate(2006, 1, 10));
    EXPECT_EQ(TenthOfNextMonth(2005, 8), MakeDate(2005, 9, 10));
}

}  // namespace
