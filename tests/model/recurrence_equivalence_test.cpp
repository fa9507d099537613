// The recurrence rules are computed directly. This file keeps a plain,
// step-by-step transcription of the day-by-day rules and checks that both give
// the same answers over a seeded random set of items, windows and clocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/Calendar.h"
#include "model/Codes.h"
#include "model/DateTimeText.h"
#include "model/Recurrence.h"

namespace {

using namespace vel;

// ---- The day-by-day rules, written out as they are defined ----
namespace literal {

// Spans of whole days; the day count is 64-bit, so large interval multiples pass through without
// narrowing.
TimeSpan Days(std::int64_t n) { return MakeSpan(n, 0, 0, 0); }
// Keeps only the clock part of t. Adding it to a midnight places an occurrence on that date at t's
// hour, minute and second.
TimeSpan TimeOfDay(const DateTime& t) { return MakeSpan(0, t.Hour(), t.Minute(), t.Second()); }
// The day number is passed to MakeDateTime unchanged, even when it lies outside the month, so that
// function decides what such a date becomes.
DateTime Compose(int y, int m, int d, const DateTime& timeOfDay) {
    return MakeDateTime(y, m, d, timeOfDay.Hour(), timeOfDay.Minute(), timeOfDay.Second());
}
// The first clause is a half-open overlap: an item 10:00–11:00 misses a window starting at 11:00
// because its End is exclusive. A zero-length item inside the window also passes the first clause.
// The second clause adds the one case the first misses: a zero-length item sitting exactly on the
// window's start, such as 10:30–10:30 against 10:30–10:59:59.
bool Overlap(const DateTime& s, const DateTime& e, const DateTime& ws, const DateTime& we) {
    return (e > ws && s < we) || (s == e && s == ws);
}
// Serves both as the bit index into a weekly RepY and as the day offset from the first day of a
// week. The tests treat bit 0 as Sunday, since 2|8 means Monday and Wednesday there.
int WeekdayIndex(const DateTime& t) { return t.DayOfWeek() - 1; }

// Lists the days of month m that can hold the n-th day of the given kind. AnyDay yields seven
// days, one n-th occurrence per weekday, so "first of any day" covers days 1 to 7. A result can be
// empty, and then no occurrence exists that month.
std::vector<int> OrdinalCandidates(int y, int m, int n, int kind) {
    std::vector<int> days;
    auto isWeekend = [&](int d) {
        const int w = WeekdayOf(y, m, d);
        return w == 0 || w == 6;
    };
    if (kind == AnyDay) {
        for (int k = 0; k <= 6; ++k) days.push_back(NthWeekdayOfMonth(y, m, n, k));
    } else if (kind == WorkingDay || kind == WeekendDay) {
        const bool wantWeekend = kind == WeekendDay;
        // For working and weekend days, ordinal 5 means the last one, found by scanning down from
        // the month's end. For July 2005 the 31st is a Sunday and the 30th a Saturday, so the last
        // working day is the 29th.
        if (n == 5) {
            for (int d = DaysInMonth(y, m); d >= 1; --d) {
                if (isWeekend(d) == wantWeekend) {
                    days.push_back(d);
                    break;
                }
            }
        } else {
            // Otherwise it counts matches from day 1. In October 2005 the 1st is a Saturday, so
            // the second weekend day is the 2nd. A month with fewer than n matches pushes nothing.
            int count = 0;
            for (int d = 1; d <= DaysInMonth(y, m); ++d) {
                if (isWeekend(d) == wantWeekend && ++count == n) {
                    days.push_back(d);
                    break;
                }
            }
        }
    } else {
        // Any remaining kind is read as a single weekday whose index is kind minus 4.
        days.push_back(NthWeekdayOfMonth(y, m, n, kind - 4));
    }
    return days;
}

// Each candidate date gets Start's and End's times of day. The window start d1, not the
// occurrence, must lie within RepStart..RepEnd.
bool OrdinalSteps(const ScheduleItem& it, int y, int m, const DateTime& d1, const DateTime& d2) {
    for (int d : OrdinalCandidates(y, m, it.RepY, it.RepZ)) {
        const DateTime s = Compose(y, m, d, it.Start);
        const DateTime e = Compose(y, m, d, it.End);
        if (Overlap(s, e, d1, d2) && it.RepStart <= d1 && d1 <= it.RepEnd) return true;
    }
    return false;
}

// Year and month come from the window start d1 alone, so the monthly and yearly kinds only look at
// d1's month even if the window runs into the next one. Deleted items never occur, whatever their
// kind.
bool DayByDayOccursOn(const ScheduleItem& it, const DateTime& d1, const DateTime& d2) {
    if (it.SyncFlag == SyncDeleted) return false;
    const int y = d1.Year();
    const int m = d1.Month();
    // Checks the ordinal (1 to 5, with 5 meaning last) and the day kind (1 to 10). Both ordinal
    // kinds require these.
    const bool ordinalOk = it.RepY >= 1 && it.RepY <= 5 && it.RepZ >= 1 && it.RepZ <= 10;
    switch (it.RepType) {
    case 0:
        // Single items use Start and End as stored, so they can span several dates.
        return Overlap(it.Start, it.End, d1, d2);
    case 1: {
        if (it.RepX < 1) return false;
        // RepStart may carry its own time of day, which adds to Start's. For example, RepStart
        // 12:00 plus Start 10:00 gives a first occurrence at 22:00.
        DateTime s = it.RepStart + TimeOfDay(it.Start);
        DateTime e = it.RepStart + TimeOfDay(it.End);
        // Walks every occurrence from the first one until it passes RepEnd or the window's end. An
        // occurrence starting at or before RepEnd still counts even if it ends after it.
        while (s <= it.RepEnd && s <= d2) {
            if (Overlap(s, e, d1, d2)) return true;
            s = s + Days(it.RepX);
            e = e + Days(it.RepX);
        }
        return false;
    }
    case 2: {
        if (it.RepX < 1) return false;
        const int w = WeekdayIndex(d1);
        // The cast lets negative or oversized masks be tested bit by bit without sign issues. Bits
        // 7 and above are never looked at.
        if (((static_cast<unsigned>(it.RepY) >> w) & 1u) == 0) return false;
        // The first day of RepStart's week. Weeks are counted from here in steps of RepX, and 7 *
        // RepX is widened first so that an interval as large as 0x7fffffff cannot overflow int.
        DateTime week = it.RepStart - Days(WeekdayIndex(it.RepStart));
        while (week <= it.RepEnd) {
            const DateTime s = week + Days(w) + TimeOfDay(it.Start);
            const DateTime e = week + Days(w) + TimeOfDay(it.End);
            // The s >= RepStart test drops ticked days of the first week that fall before
            // RepStart. From Wednesday 08-03, Monday 08-01 is skipped.
            if (Overlap(s, e, d1, d2) && s >= it.RepStart && s <= it.RepEnd) return true;
            week = week + Days(7 * static_cast<std::int64_t>(it.RepX));
        }
        return false;
    }
    case 3: {
        if (it.RepX < 1) return false;
        const DateTime s = Compose(y, m, it.RepY, it.Start);
        const DateTime e = Compose(y, m, it.RepY, it.End);
        // Months from RepStart's month to d1's. For RepStart in March, d1 in July and RepX 2: n =
        // 4, which divides evenly. A negative n can also divide evenly, but the RepStart <= d1
        // test then rejects it.
        const int n = (y - it.RepStart.Year()) * 12 + m - it.RepStart.Month();
        if (n % it.RepX != 0) return false;
        return Overlap(s, e, d1, d2) && it.RepStart <= d1 && d1 <= it.RepEnd;
    }
    case 4: {
        if (it.RepX < 1 || !ordinalOk) return false;
        const int n = (y - it.RepStart.Year()) * 12 + m - it.RepStart.Month();
        if (n % it.RepX != 0) return false;
        if (d1 < it.RepStart || d1 > it.RepEnd) return false;
        return OrdinalSteps(it, y, m, d1, d2);
    }
    case 5: {
        // Month RepX and day RepY in d1's year. This kind has no interval check, and RepX is used
        // only as the month.
        const DateTime s = Compose(y, it.RepX, it.RepY, it.Start);
        const DateTime e = Compose(y, it.RepX, it.RepY, it.End);
        return Overlap(s, e, d1, d2) && it.RepStart <= d1 && d1 <= it.RepEnd;
    }
    case 6:
        // The yearly ordinal kind needs d1 in month RepX and has no interval either.
        if (m != it.RepX || !ordinalOk) return false;
        return OrdinalSteps(it, y, m, d1, d2);
    default:
        // Kinds outside 0 to 6 never occur, so the result is false for any such RepType.
        return false;
    }
}

// Examines whole-day windows from the clock's date onward. An occurring day's alarm is that date
// at Start's hour and minute, with seconds dropped, minus Alarm seconds. The first such moment
// strictly after now is returned. With now 08:30:45, Start 09:00:40 and Alarm 3600, today's 08:00
// has passed, so tomorrow's 08:00 is returned. Days before the clock's date are never examined,
// whatever the lead.
DateTime DayByDayNextAlarmTime(const ScheduleItem& it, const DateTime& clock) {
    // now is cut to the whole minute, so with the clock at 09:20:00 an alarm at 09:20 is not
    // strictly later and is skipped.
    const DateTime now = MakeDateTime(clock.Year(), clock.Month(), clock.Day(), clock.Hour(), clock.Minute(), 0);
    DateTime day = MakeDate(clock.Year(), clock.Month(), clock.Day());
    DateTime next = day + Days(1);
    for (;;) {
        if (DayByDayOccursOn(it, day, next)) {
            const DateTime t = MakeDateTime(day.Year(), day.Month(), day.Day(), it.Start.Hour(), it.Start.Minute(), 0) -
                               MakeSpan(0, 0, 0, it.Alarm);
            if (t > now) return t;
        }
        day = next;
        next = day + Days(1);
        // The end test runs after advancing, so the clock's own date is always examined. A single
        // item stops once a day passes its Start date-time, which means a multi-day item that
        // began yesterday is still found today. A repeating item stops once a day passes RepEnd.
        if (it.RepType == 0) {
            if (it.Start < day) return NoNextAlarm();
        } else if (it.RepEnd < day) {
            return NoNextAlarm();
        }
    }
}

}  // namespace literal

// ---- Random items, windows and clocks ----

class Generator {
public:
    // The fixed seed makes every run draw the same items, so a failure reproduces.
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // Both bounds are inclusive.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Int(1, 100) <= percent; }
    template <typename T>
    T Pick(std::initializer_list<T> values) {
        return *(values.begin() + Int(0, static_cast<int>(values.size()) - 1));
    }

    // Seconds of the day, weighted toward midnight, the last second, half-hour and whole-minute
    // marks, and noon, where off-by-one differences would show.
    int TimeOfDay() {
        switch (Int(0, 5)) {
        case 0: return 0;
        case 1: return 86399;  // 23:59:59
        case 2: return Int(0, 47) * 1800;
        case 3: return Int(0, 1439) * 60;
        case 4: return 12 * 3600;
        default: return Int(0, 86399);
        }
    }

    // Mostly ordinary items, with a share of deleted items, unknown kinds, ranges ending before
    // they start, End before Start and out-of-range parameters. Both implementations are therefore
    // also compared on what they reject.
    ScheduleItem Item() {
        ScheduleItem it;
        it.SyncFlag = Chance(5) ? SyncDeleted : Pick({SyncDone, SyncPending, SyncLocalNewer});
        it.RepType = Chance(4) ? Pick({7, -1, 100}) : Int(0, 6);
        // Mostly 2000..2010; a few before 1899-12-30, where the day count is negative.
        const int year = Chance(5) ? 1899 : Int(2000, 2010);
        // Day 1 to 28 is valid in every month.
        const DateTime base = MakeDate(year, Int(1, 12), Int(1, 28));

        it.RepStart = base + TimeSpan::FromSeconds(Chance(10) ? Int(1, 86399) : 0);
        // A negative day count puts RepEnd before RepStart.
        const int rangeDays = Chance(5) ? -Int(1, 5) : Int(0, 400);
        const int endTod = Chance(80) ? 23 * 3600 + 59 * 60 : Pick({0, Int(0, 86399)});
        it.RepEnd = base + MakeSpan(rangeDays, 0, 0, endTod);

        // A repeating item's Start is up to 40 days from RepStart, so only its time of day should
        // matter.
        const int startOffset = it.RepType == 0 ? Int(-3, 60) : Int(-40, 40);
        it.Start = base + MakeSpan(startOffset, 0, 0, TimeOfDay());
        std::int64_t length = 0;
        switch (Int(0, 7)) {
        case 0: length = 0; break;
        case 1: length = 1; break;
        case 2: length = 1800; break;
        case 3: length = 3600 * Int(1, 5); break;
        case 4: length = 86399; break;                               // all day when Start is midnight
        case 5: length = Int(1, 3 * 86400); break;                   // across midnights
        case 6: length = 86400 * Int(1, 3) - Int(1, 80000); break;   // later day, earlier time of day
        default: length = -Int(1, 7200); break;                      // End before Start
        }
        it.End = it.Start + TimeSpan::FromSeconds(length);

        // Mostly small intervals, sometimes large ones, and a few that are zero, negative or near
        // the int limit.
        it.RepX = Chance(70) ? Int(1, 4) : Chance(60) ? Int(5, 60) : Pick({0, -1, 1000000, 32767, 0x7fffffff});
        switch (it.RepType) {
        // 0 to 127 covers every combination of the seven weekday bits; 128, 255 and -1 set bits
        // above them.
        case RepeatWeekly: it.RepY = Chance(90) ? Int(0, 127) : Pick({0, 128, 255, -1}); break;
        case RepeatMonthlyByDay: it.RepY = Int(-1, 32); break;
        case RepeatMonthlyByOrdinal:
        case RepeatYearlyByOrdinal:
            it.RepY = Chance(90) ? Int(1, 5) : Pick({0, 6, -1});
            it.RepZ = Chance(90) ? Int(1, 10) : Pick({0, 11});
            if (it.RepType == RepeatYearlyByOrdinal) it.RepX = Chance(90) ? Int(1, 12) : Pick({0, 13});
            break;
        case RepeatYearlyByDate:
            it.RepX = Chance(90) ? Int(1, 12) : Pick({0, 13});
            it.RepY = Chance(90) ? Int(1, 31) : Pick({0, 32, -1});
            break;
        default: break;
        }
        // Leads include zero, several days, 40 days and a negative lead.
        it.Alarm = Pick({0, 60, 300, 600, 3600, 5400, 86400, 2 * 86400, 40 * 86400, -600});
        return it;
    }

    // The day the windows and clocks are drawn around, and the span of days.
    static DateTime Anchor(const ScheduleItem& it) { return (it.RepType == 0 ? it.Start : it.RepStart).DatePart(); }
    // Whole days from the anchor to End or RepEnd, clamped to zero for ranges that end before they
    // start.
    static int SpanDays(const ScheduleItem& it) {
        const DateTime last = it.RepType == 0 ? it.End : it.RepEnd;
        const auto days = (last.DatePart() - Anchor(it)).TotalSeconds() / 86400;
        return static_cast<int>(std::max<std::int64_t>(days, 0));
    }

    // A day around the item's range; for the monthly and yearly kinds often
    // one near the day their parameters name.
    DateTime Day(const ScheduleItem& it) {
        const int margin = it.RepType == 0 ? 2 : 10;
        const DateTime any = Anchor(it) + MakeSpan(Int(-margin, SpanDays(it) + margin), 0, 0, 0);
        // Kinds outside the monthly-by-day to yearly-by-ordinal range, and 40 percent of the rest,
        // keep the random day.
        if (it.RepType < RepeatMonthlyByDay || it.RepType > RepeatYearlyByOrdinal || Chance(40)) return any;
        int year = any.Year();
        int month = any.Month();
        // For the by-date kinds, the named day or a neighbour.
        int day = it.RepY + Int(-1, 1);
        if (it.RepType == RepeatMonthlyByOrdinal || it.RepType == RepeatYearlyByOrdinal) {
            // For ordinal kinds, the last week of the month for the last ordinal, otherwise the
            // n-th week plus two days. RepY 3 draws days 14 to 22.
            day = it.RepY == LastOrdinal ? DaysInMonth(year, month) - Int(0, 7) : 7 * (it.RepY - 1) + Int(0, 8);
        }
        // Clamping lets a month of 0 or 13 still give a date to test.
        if (it.RepType == RepeatYearlyByDate || it.RepType == RepeatYearlyByOrdinal) month = std::clamp(it.RepX, 1, 12);
        // A day that clamps to 0 or exceeds the month may make the date invalid; the random day is
        // then used instead.
        const DateTime likely = MakeDate(year, month, std::clamp(day, 0, 31));
        return likely.IsValid() ? likely : any;
    }

    // A whole day, a half-hour slot, or any window inside one day; slots and
    // windows are drawn mostly around the item's times of day.
    std::pair<DateTime, DateTime> Window(const ScheduleItem& it) {
        const DateTime day = Day(it);
        // A second within an hour either side of Start's or End's time of day.
        const int near = (Chance(50) ? it.Start : it.End).SecondsOfDay() + Int(-3600, 3600);
        const int second = Chance(70) ? std::clamp(near, 0, 86399) : Int(0, 86399);
        switch (Int(0, 2)) {
        case 0: return {day, day + MakeSpan(1, 0, 0, 0)};
        case 1: {
            // Rounds down to the half hour: second 37000 gives 600 minutes, so the window is 10:00
            // to 10:29:59.
            const DateTime slot = day + MakeSpan(0, 0, second / 1800 * 30, 0);
            return {slot, slot + MakeSpan(0, 0, 29, 59)};
        }
        default:
            // The end is at least one second after the start and at most the next midnight.
            return {day + TimeSpan::FromSeconds(second), day + TimeSpan::FromSeconds(Int(second + 1, 86400))};
        }
    }

    DateTime Clock(const ScheduleItem& it) {
        // Clocks run from 20 days before the anchor to 5 days after the span, with a fifth of them
        // on midnight or the last second.
        return Anchor(it) + MakeSpan(Int(-20, SpanDays(it) + 5), 0, 0, Chance(20) ? Pick({0, 86399}) : Int(0, 86399));
    }

private:
    std::mt19937 rng_;
};

// The full item as text, for failure messages.
std::string Describe(const ScheduleItem& it) {
    std::ostringstream out;
    out << "SyncFlag " << it.SyncFlag << " RepType " << it.RepType << " X " << it.RepX << " Y " << it.RepY << " Z "
        << it.RepZ << " Start " << DateTimeText(it.Start) << " End " << DateTimeText(it.End) << " RepStart "
        << DateTimeText(it.RepStart) << " RepEnd " << DateTimeText(it.RepEnd) << " Alarm " << it.Alarm;
    return out.str();
}

TEST(RecurrenceEquivalence, OccursOnMatchesTheDayByDayRulesOnRandomItems) {
    Generator gen(20050815);
    // Counts true answers from the day-by-day rules per kind.
    int hitsByKind[7] = {};
    for (int i = 0; i < 10000; ++i) {
        const ScheduleItem it = gen.Item();
        for (int j = 0; j < 20; ++j) {
            const auto [ws, we] = gen.Window(it);
            const bool expected = literal::DayByDayOccursOn(it, ws, we);
            // The index stays within 0 to 6 because DayByDayOccursOn returns false for every other
            // kind.
            if (expected) ++hitsByKind[it.RepType];
            // ASSERT stops at the first mismatch, so the message names exactly one item and
            // window.
            ASSERT_EQ(OccursOn(it, ws, we), expected)
                << Describe(it) << "\nwindow " << DateTimeText(ws) << " - " << DateTimeText(we);
        }
    }
    // The set must exercise both answers of every kind, not only "never".
    for (int kind = 0; kind < 7; ++kind) EXPECT_GT(hitsByKind[kind], 300) << "kind " << kind;
}

TEST(RecurrenceEquivalence, NextAlarmTimeMatchesTheDayByDaySearchOnRandomItems) {
    Generator gen(1899123);
    int found = 0;
    for (int i = 0; i < 5000; ++i) {
        const ScheduleItem it = gen.Item();
        for (int j = 0; j < 3; ++j) {
            const DateTime now = gen.Clock(it);
            const DateTime expected = literal::DayByDayNextAlarmTime(it, now);
            // Counts clocks for which an alarm exists, so the check below catches a set that only
            // ever tests "no alarm".
            found += expected != NoNextAlarm();
            ASSERT_EQ(NextAlarmTime(it, now), expected)
                << Describe(it) << "\nnow " << DateTimeText(now) << " expected " << DateTimeText(expected) << " got "
                << DateTimeText(NextAlarmTime(it, now));
        }
    }
    EXPECT_GT(found, 4000);
}

// Near the ends of the calendar the day-by-day rules meet date-times that are
// not valid (before 0100-01-01 or after 9999-12-31) and find nothing there.
TEST(RecurrenceEquivalence, OccursOnMatchesAtTheEndsOfTheCalendar) {
    Generator gen(100);
    const DateTime firstDays = MakeDate(100, 1, 1);
    // Bases near each end of the calendar. Up to 4 extra days of shift and 7 days of windows stay
    // within 9999-12-31.
    const DateTime lastDays = MakeDate(9999, 12, 24);
    // An occurrence whose end would fall after 9999-12-31 has no valid end.
    ScheduleItem late;
    late.SyncFlag = SyncDone;
    late.RepType = RepeatDaily;
    late.RepX = 1;
    // The first occurrence runs from 22:00 on 12-30, RepStart's noon plus Start's 10:00, to 03:00
    // on 12-31. The next one would end after 9999-12-31.
    late.RepStart = MakeDateTime(9999, 12, 30, 12, 0, 0);
    late.RepEnd = MakeDateTime(9999, 12, 31, 23, 59, 0);
    late.Start = MakeDateTime(9999, 12, 30, 10, 0, 0);
    late.End = MakeDateTime(9999, 12, 30, 15, 0, 0);
    for (const DateTime& ws : {MakeDateTime(9999, 12, 30, 22, 0, 0), MakeDateTime(9999, 12, 31, 22, 0, 0)}) {
        const DateTime we = ws + MakeSpan(0, 0, 29, 59);
        EXPECT_EQ(OccursOn(late, ws, we), literal::DayByDayOccursOn(late, ws, we)) << DateTimeText(ws);
    }

    for (int i = 0; i < 3000; ++i) {
        ScheduleItem it = gen.Item();
        const DateTime base = i % 2 == 0 ? firstDays : lastDays;
        // Moves RepStart's date to the base plus 0 to 4 days. The same shift is applied to all
        // four date-times, so their distances and times of day are kept.
        const auto shift =
            TimeSpan::FromSeconds((base - it.RepStart.DatePart()).TotalSeconds() + gen.Int(0, 4) * 86400);
        it.RepStart = it.RepStart + shift;
        it.RepEnd = it.RepEnd + shift;
        const DateTime lastMoment = MakeDateTime(9999, 12, 31, 23, 59, gen.Int(0, 59));
        // A RepEnd pushed past the calendar's end is capped at its last minute, with a random
        // second.
        if (!it.RepEnd.IsValid() || lastMoment < it.RepEnd) it.RepEnd = lastMoment;
        it.Start = it.Start + shift;
        it.End = it.End + shift;
        // Start or End can still fall outside the calendar, since Start may lie up to 40 days from
        // RepStart. Such items are skipped.
        if (!it.Start.IsValid() || !it.End.IsValid() || !it.RepStart.IsValid()) continue;
        for (int d = 0; d < 7; ++d) {
            // Steps of 1 to 7 half-hour slots sample each day without testing all 48.
            for (int slot = 0; slot < 48; slot += 1 + gen.Int(0, 6)) {
                const DateTime ws = base + MakeSpan(d, 0, 30 * slot, 0);
                const DateTime we = ws + MakeSpan(0, 0, 29, 59);
                ASSERT_EQ(OccursOn(it, ws, we), literal::DayByDayOccursOn(it, ws, we))
                    << Describe(it) << "\nwindow " << DateTimeText(ws) << " - " << DateTimeText(we);
            }
        }
    }
}

// Rules whose matching months or years are rare or absent, over long ranges,
// where the direct search walks whole calendar cycles.
TEST(RecurrenceEquivalence, NextAlarmTimeMatchesOnRareAndImpossibleRulesOverLongRanges) {
    struct Case {
        const char* what;
        int kind, x, y, z;
        DateTime repStart, repEnd, now;
    };
    const Case cases[] = {
        {"day 29 every 1200 months from February 2100", RepeatMonthlyByDay, 1200, 29, 0, MakeDate(2100, 2, 1),
         MakeDateTime(2450, 12, 31, 23, 59, 0), MakeDateTime(2100, 1, 5, 10, 0, 0)},
        {"day 31 every 12 months from April", RepeatMonthlyByDay, 12, 31, 0, MakeDate(2005, 4, 1),
         MakeDateTime(2420, 12, 31, 23, 59, 0), MakeDateTime(2005, 4, 1, 0, 0, 0)},
        {"day 30 every 12 months from February", RepeatMonthlyByDay, 12, 30, 0, MakeDate(2005, 2, 1),
         MakeDateTime(2300, 12, 31, 23, 59, 0), MakeDateTime(2005, 1, 1, 0, 0, 0)},
        {"day 29 every 12 months from February 2005", RepeatMonthlyByDay, 12, 29, 0, MakeDate(2005, 2, 1),
         MakeDateTime(2030, 12, 31, 23, 59, 0), MakeDateTime(2005, 1, 1, 0, 0, 0)},
        {"February 29 yearly", RepeatYearlyByDate, 2, 29, 0, MakeDate(2004, 1, 1),
         MakeDateTime(2009, 12, 31, 23, 59, 0), MakeDateTime(2005, 1, 1, 0, 0, 0)},
        {"January 0 yearly", RepeatYearlyByDate, 1, 0, 0, MakeDate(2004, 1, 1), MakeDateTime(2300, 12, 31, 23, 59, 0),
         MakeDateTime(2005, 1, 1, 0, 0, 0)},
        {"last weekend day every 7 months", RepeatMonthlyByOrdinal, 7, 5, WeekendDay, MakeDate(2005, 3, 1),
         MakeDateTime(2040, 12, 31, 23, 59, 0), MakeDateTime(2006, 5, 12, 8, 0, 0)},
        {"fourth Thursday of November", RepeatYearlyByOrdinal, 11, 4, ThursdayKind, MakeDate(2005, 1, 1),
         MakeDateTime(2040, 12, 31, 23, 59, 0), MakeDateTime(2005, 11, 24, 9, 0, 0)},
        {"weekly with no weekday ticked", RepeatWeekly, 1, 0, 0, MakeDate(2005, 1, 1),
         MakeDateTime(2200, 12, 31, 23, 59, 0), MakeDateTime(2005, 1, 1, 0, 0, 0)},
        {"weekly Saturday only every 3000 weeks", RepeatWeekly, 3000, 64, 0, MakeDate(2005, 1, 3),
         MakeDateTime(2200, 12, 31, 23, 59, 0), MakeDateTime(2005, 1, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Each rule is tried at 9:00 to 10:00, all day, and with End's time of day (00:00) before
        // Start's (01:00).
        for (const auto& [start, end] : {std::pair{9 * 3600, 10 * 3600}, std::pair{0, 86399}, std::pair{3600, 0}}) {
            ScheduleItem it;
            it.SyncFlag = SyncDone;
            it.RepType = c.kind;
            it.RepX = c.x;
            it.RepY = c.y;
            it.RepZ = c.z;
            it.RepStart = c.repStart;
            it.RepEnd = c.repEnd;
            // Start and End are placed on RepStart's date.
            it.Start = c.repStart + TimeSpan::FromSeconds(start);
            it.End = c.repStart + TimeSpan::FromSeconds(end);
            it.Alarm = 600;
            // EXPECT lets every case report rather than stopping at the first.
            EXPECT_EQ(NextAlarmTime(it, c.now), literal::DayByDayNextAlarmTime(it, c.now))
                << c.what << " " << DateTimeText(it.Start) << " - " << DateTimeText(it.End);
        }
    }
}

}  // namespace
