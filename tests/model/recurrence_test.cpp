/*
 * Checks OccursOn and NextAlarmTime against hand-worked dates rather than against a second
 * implementation. Helpers build single items, repeating items that start at whole hours, and the
 * list of whole days an item touches, formatted by DateTimeText. Table-driven cases cover window
 * boundaries, each repeat kind on its expected days, inputs that must never occur, windows that
 * are not valid, dates decades from RepStart, and alarm times under a fixed clock. Each case names
 * itself in its failure message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Clock.h"
#include "model/Codes.h"
#include "model/DateTimeText.h"
#include "model/Recurrence.h"

namespace {

using namespace vel;

// Hour, minute and second default to midnight.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return MakeDateTime(y, mo, d, h, mi, s); }
TimeSpan Days(int n) { return MakeSpan(n, 0, 0, 0); }

// Only SyncFlag, Start and End are set; every other field keeps ScheduleItem's defaults.
ScheduleItem Single(const DateTime& start, const DateTime& end) {
    ScheduleItem it;
    it.SyncFlag = SyncDone;
    it.Start = start;
    it.End = end;
    return it;
}

// A repeating item from `first` to `last` (whole days) at start..end o'clock.
ScheduleItem Repeating(int kind, int x, int y, int z, const DateTime& first, const DateTime& last, int startHour = 9,
                       int endHour = 10) {
    ScheduleItem it;
    it.SyncFlag = SyncDone;
    it.RepType = kind;
    it.RepX = x;
    it.RepY = y;
    it.RepZ = z;
    it.RepStart = first;
    // RepEnd is set to 23:59 on the last day, so that day's occurrence still counts. Start and End
    // fall on the first day.
    it.RepEnd = MakeDateTime(last.Year(), last.Month(), last.Day(), 23, 59, 0);
    it.Start = At(first.Year(), first.Month(), first.Day(), startHour, 0, 0);
    it.End = At(first.Year(), first.Month(), first.Day(), endHour, 0, 0);
    return it;
}

// The whole days from..to (both included) on which the item occurs.
std::vector<std::string> DaysOf(const ScheduleItem& it, const DateTime& from, const DateTime& to) {
    std::vector<std::string> days;
    // Each window runs from midnight to the next midnight, which End excludes.
    for (DateTime d = from; d <= to; d = d + Days(1)) {
        if (OccursOn(it, d, d + Days(1))) days.push_back(DateTimeText(d));
    }
    return days;
}

using Days_ = std::vector<std::string>;

TEST(OccursOn, SingleItemsOccurOnTheDaysTheyTouch) {
    struct Case {
        const char* what;
        DateTime start, end;
        Days_ days;  // between 2005-08-13 and 2005-08-18
    } cases[] = {
        {"10:00 to 11:00", At(2005, 8, 15, 10), At(2005, 8, 15, 11), {"2005/08/15"}},
        {"ends at the next midnight", At(2005, 8, 15, 22), At(2005, 8, 16), {"2005/08/15"}},
        {"zero length at midnight", At(2005, 8, 16), At(2005, 8, 16), {"2005/08/16"}},
        {"zero length at noon", At(2005, 8, 16, 12), At(2005, 8, 16, 12), {"2005/08/16"}},
        {"all day", At(2005, 8, 15), At(2005, 8, 15, 23, 59, 59), {"2005/08/15"}},
        {"three days", At(2005, 8, 14, 18), At(2005, 8, 16, 0, 0, 1), {"2005/08/14", "2005/08/15", "2005/08/16"}},
        {"last second of the day", At(2005, 8, 15, 23, 59, 59), At(2005, 8, 15, 23, 59, 59), {"2005/08/15"}},
    };
    // The window covers 2005-08-13 to 2005-08-18, so each expected list holds only days in that
    // range.
    for (const Case& c : cases) {
        EXPECT_EQ(DaysOf(Single(c.start, c.end), At(2005, 8, 13), At(2005, 8, 18)), c.days) << c.what;
    }
}

TEST(OccursOn, HalfHourSlots) {
    const ScheduleItem it = Single(At(2005, 8, 15, 10), At(2005, 8, 15, 11));
    const ScheduleItem zero = Single(At(2005, 8, 15, 10, 30), At(2005, 8, 15, 10, 30));
    struct Case {
        int hour, minute;
        bool item, zeroLength;
    } cases[] = {
        {9, 30, false, false}, {10, 0, true, false}, {10, 30, true, true}, {11, 0, false, false},
    };
    for (const Case& c : cases) {
        const DateTime ws = At(2005, 8, 15, c.hour, c.minute);
        // hh:mm to hh:mm+29:59, one half-hour slot. The 11:00 slot misses the 10:00–11:00 item
        // because its End is exclusive.
        const DateTime we = At(2005, 8, 15, c.hour, c.minute + 29, 59);
        EXPECT_EQ(OccursOn(it, ws, we), c.item) << c.hour << ":" << c.minute;
        // The zero-length item at 10:30 is found only by the slot that starts at 10:30.
        EXPECT_EQ(OccursOn(zero, ws, we), c.zeroLength) << c.hour << ":" << c.minute;
    }
}

TEST(OccursOn, EveryKindOnItsDays) {
    const DateTime aug1 = At(2005, 8, 1);
    struct Case {
        const char* what;
        ScheduleItem item;
        DateTime from, to;
        Days_ days;
    } cases[] = {
        {"daily every 3 days in August",
         Repeating(RepeatDaily, 3, 0, 0, aug1, At(2005, 8, 31)),
         At(2005, 7, 28),
         At(2005, 9, 5),
         {"2005/08/01", "2005/08/04", "2005/08/07", "2005/08/10", "2005/08/13", "2005/08/16", "2005/08/19",
          "2005/08/22", "2005/08/25", "2005/08/28", "2005/08/31"}},
        {"every 2 weeks on Monday and Wednesday from Wednesday 08-03",
         Repeating(RepeatWeekly, 2, 2 | 8, 0, At(2005, 8, 3), At(2005, 9, 30)),
         At(2005, 7, 25),
         At(2005, 10, 10),
         {"2005/08/03", "2005/08/15", "2005/08/17", "2005/08/29", "2005/08/31", "2005/09/12", "2005/09/14",
          "2005/09/26", "2005/09/28"}},
        {"monthly on day 31",
         Repeating(RepeatMonthlyByDay, 1, 31, 0, At(2005, 1, 1), At(2005, 12, 31)),
         At(2005, 1, 1),
         At(2006, 1, 31),
         {"2005/01/31", "2005/03/31", "2005/05/31", "2005/07/31", "2005/08/31", "2005/10/31", "2005/12/31"}},
        {"every 2 months on day 15 from March",
         Repeating(RepeatMonthlyByDay, 2, 15, 0, At(2005, 3, 1), At(2005, 12, 31)),
         At(2005, 1, 1),
         At(2005, 12, 31),
         {"2005/03/15", "2005/05/15", "2005/07/15", "2005/09/15", "2005/11/15"}},
        {"last working day of July 2005 (the 31st is a Sunday)",
         Repeating(RepeatMonthlyByOrdinal, 1, LastOrdinal, WorkingDay, At(2005, 7, 1), At(2005, 7, 31)),
         At(2005, 7, 1),
         At(2005, 7, 31),
         {"2005/07/29"}},
        {"first of any day",
         Repeating(RepeatMonthlyByOrdinal, 1, 1, AnyDay, At(2005, 9, 1), At(2005, 10, 31)),
         At(2005, 8, 25),
         At(2005, 11, 10),
         {"2005/09/01", "2005/09/02", "2005/09/03", "2005/09/04", "2005/09/05", "2005/09/06", "2005/09/07",
          "2005/10/01", "2005/10/02", "2005/10/03", "2005/10/04", "2005/10/05", "2005/10/06", "2005/10/07"}},
        {"last of any day in February 2005",
         Repeating(RepeatMonthlyByOrdinal, 1, LastOrdinal, AnyDay, At(2005, 2, 1), At(2005, 2, 28)),
         At(2005, 2, 1),
         At(2005, 3, 5),
         {"2005/02/22", "2005/02/23", "2005/02/24", "2005/02/25", "2005/02/26", "2005/02/27", "2005/02/28"}},
        {"second weekend day of October 2005 (the 1st is a Saturday)",
         Repeating(RepeatMonthlyByOrdinal, 1, 2, WeekendDay, At(2005, 10, 1), At(2005, 10, 31)),
         At(2005, 10, 1),
         At(2005, 10, 31),
         {"2005/10/02"}},
        {"third Tuesday every 3 months",
         Repeating(RepeatMonthlyByOrdinal, 3, 3, TuesdayKind, At(2005, 1, 1), At(2005, 12, 31)),
         At(2005, 1, 1),
         At(2005, 12, 31),
         {"2005/01/18", "2005/04/19", "2005/07/19", "2005/10/18"}},
        {"yearly on February 29 (March 1 in common years)",
         Repeating(RepeatYearlyByDate, 2, 29, 0, At(2004, 1, 1), At(2009, 12, 31)),
         At(2004, 1, 1),
         At(2009, 12, 31),
         {"2004/02/29", "2005/03/01", "2006/03/01", "2007/03/01", "2008/02/29", "2009/03/01"}},
        {"yearly on April 31 (May 1)",
         Repeating(RepeatYearlyByDate, 4, 31, 0, At(2005, 1, 1), At(2006, 12, 31)),
         At(2005, 1, 1),
         At(2006, 12, 31),
         {"2005/05/01", "2006/05/01"}},
        {"fourth Thursday of November",
         Repeating(RepeatYearlyByOrdinal, 11, 4, ThursdayKind, At(2005, 1, 1), At(2006, 12, 31)),
         At(2005, 1, 1),
         At(2006, 12, 31),
         {"2005/11/24", "2006/11/23"}},
    };
    // The monthly day-31 rule skips 30-day months, while the yearly April 31 rule lands on May 1.
    // The expected lists fix both behaviours.
    for (const Case& c : cases) EXPECT_EQ(DaysOf(c.item, c.from, c.to), c.days) << c.what;
}

TEST(OccursOn, FirstAllDayMondayOfAWeeklyRule) {
    // RepY 2 ticks Monday only. The all-day occurrence on RepStart itself must be found, and the
    // window ending at its midnight must not.
    ScheduleItem it = Repeating(RepeatWeekly, 1, 2, 0, At(2005, 8, 15), At(2005, 9, 30));
    it.Start = At(2005, 8, 15);
    it.End = At(2005, 8, 15, 23, 59, 59);
    EXPECT_TRUE(OccursOn(it, At(2005, 8, 15), At(2005, 8, 16)));
    EXPECT_FALSE(OccursOn(it, At(2005, 8, 14), At(2005, 8, 15)));
    EXPECT_TRUE(OccursOn(it, At(2005, 8, 22), At(2005, 8, 23)));
}

TEST(OccursOn, RepeatingItemsOccurOnOneDateWhateverTheirStartAndEnd) {
    // Start and End on different dates: every occurrence is 22:00 to 02:00 on one date.
    ScheduleItem it = Repeating(RepeatDaily, 1, 0, 0, At(2005, 8, 1), At(2005, 8, 31));
    it.Start = At(2005, 8, 1, 22);
    it.End = At(2005, 8, 2, 2);
    EXPECT_EQ(DaysOf(it, At(2005, 8, 30), At(2005, 9, 2)), (Days_{"2005/08/30", "2005/08/31"}));
    // Its end lies before its start on that date, so no half-hour slot holds both.
    for (int hour : {1, 12, 22}) {
        EXPECT_FALSE(OccursOn(it, At(2005, 8, 10, hour), At(2005, 8, 10, hour, 29, 59))) << hour;
    }
    // Ending at midnight of a later date: the occurrence ends at its own day's start.
    it.End = At(2005, 8, 2);
    // The occurrence now runs from 22:00 to 00:00 on its date, so it ends before it starts and no
    // whole-day window holds it.
    EXPECT_TRUE(DaysOf(it, At(2005, 8, 1), At(2005, 8, 31)).empty());
}

TEST(OccursOn, ItemsThatNeverOccur) {
    const ScheduleItem daily = Repeating(RepeatDaily, 1, 0, 0, At(2005, 8, 1), At(2005, 8, 31));
    struct Case {
        const char* what;
        ScheduleItem item;
    } cases[] = {
        {"kind 7", [&] { auto it = daily; it.RepType = 7; return it; }()},
        {"negative kind", [&] { auto it = daily; it.RepType = -1; return it; }()},
        {"deleted", [&] { auto it = daily; it.SyncFlag = SyncDeleted; return it; }()},
        {"deleted single", [&] { auto it = Single(At(2005, 8, 15, 10), At(2005, 8, 15, 11)); it.SyncFlag = SyncDeleted; return it; }()},
        {"daily interval 0", [&] { auto it = daily; it.RepX = 0; return it; }()},
        {"weekly interval -1", Repeating(RepeatWeekly, -1, 127, 0, At(2005, 8, 1), At(2005, 8, 31))},
        {"weekly without weekday", Repeating(RepeatWeekly, 1, 0, 0, At(2005, 8, 1), At(2005, 8, 31))},
        {"monthly interval 0", Repeating(RepeatMonthlyByDay, 0, 15, 0, At(2005, 8, 1), At(2005, 8, 31))},
        {"monthly day 32", Repeating(RepeatMonthlyByDay, 1, 32, 0, At(2005, 8, 1), At(2005, 8, 31))},
        {"ordinal interval 0", Repeating(RepeatMonthlyByOrdinal, 0, 1, AnyDay, At(2005, 8, 1), At(2005, 8, 31))},
        {"ordinal 0", Repeating(RepeatMonthlyByOrdinal, 1, 0, AnyDay, At(2005, 8, 1), At(2005, 8, 31))},
        {"ordinal 6", Repeating(RepeatMonthlyByOrdinal, 1, 6, AnyDay, At(2005, 8, 1), At(2005, 8, 31))},
        {"day kind 11", Repeating(RepeatMonthlyByOrdinal, 1, 1, 11, At(2005, 8, 1), At(2005, 8, 31))},
        {"yearly ordinal, day kind 0", Repeating(RepeatYearlyByOrdinal, 8, 1, 0, At(2005, 8, 1), At(2005, 8, 31))},
        {"yearly month 13", Repeating(RepeatYearlyByDate, 13, 1, 0, At(2005, 8, 1), At(2006, 8, 31))},
        {"range ends before it starts", Repeating(RepeatDaily, 1, 0, 0, At(2005, 8, 20), At(2005, 8, 10))},
        {"invalid RepEnd", [&] { auto it = daily; it.RepEnd = DateTime::MakeInvalid(); return it; }()},
        {"null RepStart", [&] { auto it = daily; it.RepStart = DateTime::MakeNull(); return it; }()},
        {"invalid Start", [&] { auto it = daily; it.Start = DateTime::MakeInvalid(); return it; }()},
        {"null Start and End", [] { ScheduleItem it; it.Start = it.End = DateTime::MakeNull(); return it; }()},
    };
    for (const Case& c : cases) {
        // Each item must touch none of fifteen months of days.
        EXPECT_TRUE(DaysOf(c.item, At(2005, 7, 1), At(2006, 9, 30)).empty()) << c.what;
    }
}

TEST(OccursOn, WindowsThatAreNotValidTouchNothing) {
    const ScheduleItem it = Single(At(2005, 8, 15), At(2005, 8, 15));
    EXPECT_TRUE(OccursOn(it, At(2005, 8, 15), At(2005, 8, 16)));
    EXPECT_FALSE(OccursOn(it, At(2005, 8, 15), DateTime::MakeInvalid()));
    EXPECT_FALSE(OccursOn(it, DateTime::MakeNull(), At(2005, 8, 16)));
    // An empty window at exactly the item's moment also touches nothing.
    EXPECT_FALSE(OccursOn(it, At(2005, 8, 15), At(2005, 8, 15)));
}

TEST(OccursOn, FarFromRepStartStillAnswersRight) {
    // Fifty years of a daily and a weekly rule.
    const ScheduleItem daily = Repeating(RepeatDaily, 7, 0, 0, At(2005, 8, 1), At(2055, 12, 31));
    EXPECT_TRUE(OccursOn(daily, At(2055, 8, 2), At(2055, 8, 3)));  // 18263 days = 2609 weeks later
    EXPECT_FALSE(OccursOn(daily, At(2055, 8, 3), At(2055, 8, 4)));
    const ScheduleItem weekly = Repeating(RepeatWeekly, 3, 1 << 5, 0, At(2005, 8, 1), At(2055, 12, 31));
    // Week rows from Sunday 2005-07-31; 2055-08-06 is a Friday, 2609 weeks and 5 days later, 2609 = 3 * 869 + 2.
    EXPECT_FALSE(OccursOn(weekly, At(2055, 8, 6), At(2055, 8, 7)));
    EXPECT_TRUE(OccursOn(weekly, At(2055, 7, 23), At(2055, 7, 24)));  // 2607 weeks = 3 * 869
}

TEST(NextAlarmTime, SingleItemTomorrowMorning) {
    ScheduleItem it = Single(At(2005, 8, 16, 9, 30), At(2005, 8, 16, 10, 30));
    it.Alarm = 600;
    FixedClock clock(At(2005, 8, 15, 15, 42, 17));
    // Alarm 600 moves the 9:30 start to 9:20, which stays the answer up to 9:19:59.
    EXPECT_EQ(NextAlarmTime(it, clock.Now()), At(2005, 8, 16, 9, 20));
    clock.Set(At(2005, 8, 16, 9, 19, 59));
    EXPECT_EQ(NextAlarmTime(it, clock.Now()), At(2005, 8, 16, 9, 20));
    clock.Set(At(2005, 8, 16, 9, 20));
    EXPECT_EQ(NextAlarmTime(it, clock.Now()), NoNextAlarm());
    // The no-alarm result is pinned to this date.
    EXPECT_EQ(NoNextAlarm(), At(2004, 8, 15));
    clock.Set(At(2005, 8, 20, 8, 0));
    EXPECT_EQ(NextAlarmTime(it, clock.Now()), NoNextAlarm());
}

TEST(NextAlarmTime, FixedClockCases) {
    const DateTime now = At(2005, 8, 15, 8, 30, 45);
    auto with = [](ScheduleItem it, int alarm) {
        it.Alarm = alarm;
        return it;
    };
    ScheduleItem seconds = Repeating(RepeatDaily, 1, 0, 0, At(2005, 8, 1), At(2005, 8, 31));
    seconds.Start = At(2005, 8, 1, 9, 0, 40);
    ScheduleItem multiDay = Single(At(2005, 8, 14, 9), At(2005, 8, 16, 9));
    // Every 12 months from April only ever reaches April, which has no day 31, so no alarm exists.
    ScheduleItem monthly31 = Repeating(RepeatMonthlyByDay, 12, 31, 0, At(2005, 4, 1), At(9999, 12, 31));
    struct Case {
        const char* what;
        ScheduleItem item;
        DateTime expected;
    } cases[] = {
        {"daily: the seconds of Start are dropped", with(seconds, 0), At(2005, 8, 15, 9, 0)},
        {"daily: today's alarm already passed", with(seconds, 3600), At(2005, 8, 16, 8, 0)},
        {"daily: a lead of one day", with(seconds, 86400), At(2005, 8, 15, 9, 0)},
        {"daily: after RepEnd", with(Repeating(RepeatDaily, 1, 0, 0, At(2005, 7, 1), At(2005, 8, 14)), 0), NoNextAlarm()},
        {"daily: RepEnd today", with(Repeating(RepeatDaily, 1, 0, 0, At(2005, 7, 1), At(2005, 8, 15)), 0),
         At(2005, 8, 15, 9, 0)},
        {"daily: RepStart ahead", with(Repeating(RepeatDaily, 5, 0, 0, At(2005, 9, 1), At(2005, 9, 30)), 0),
         At(2005, 9, 1, 9, 0)},
        {"weekly: next Wednesday", with(Repeating(RepeatWeekly, 2, 8, 0, At(2005, 8, 3), At(2005, 9, 30), 7), 300),
         At(2005, 8, 17, 6, 55)},
        {"single item that began yesterday: today at its start time", with(multiDay, 0), At(2005, 8, 15, 9, 0)},
        {"single item that began yesterday: today's moment has passed", with(multiDay, 3600), NoNextAlarm()},
        {"monthly day 31 every 12 months from April", with(monthly31, 0), NoNextAlarm()},
        {"weekly with no weekday ticked",
         with(Repeating(RepeatWeekly, 1, 0, 0, At(2005, 1, 1), At(9999, 12, 31)), 0), NoNextAlarm()},
        {"yearly: next fourth Thursday of November",
         with(Repeating(RepeatYearlyByOrdinal, 11, 4, ThursdayKind, At(2005, 1, 1), At(2010, 12, 31)), 0),
         At(2005, 11, 24, 9, 0)},
        {"kind 7", with([&] { auto it = seconds; it.RepType = 7; return it; }(), 0), NoNextAlarm()},
    };
    for (const Case& c : cases) {
        // The actual result is printed alongside the case name.
        EXPECT_EQ(NextAlarmTime(c.item, now), c.expected)
            << c.what << ": " << DateTimeText(NextAlarmTime(c.item, now));
    }
}

}  // namespace
