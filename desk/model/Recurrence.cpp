#include "Recurrence.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "Calendar.h"
#include "Codes.h"

// The rules are defined day by day: a daily or weekly rule walks from RepStart
// occurrence by occurrence, and the next alarm is searched day by day up to
// RepEnd. Walking that way costs time in proportion to the distance from
// RepStart (and a rule that never matches would be walked to RepEnd), so the
// same answers are computed directly here:
//
// - Every repeating occurrence starts at s = (a day) + (time of day of Start)
//   and lasts d = tod(End) - tod(Start) seconds (d may be negative). Whether
//   such an occurrence touches a window is a range test on s alone, so the
//   daily and weekly rules become "does an arithmetic progression of starts
//   hit a range", answered with one division.
// - The next alarm is the first day, from the first one whose alarm moment is
//   still ahead, on which the item occurs. Each kind names its few candidate
//   days directly (or walks its month or year cycle, which repeats after 400
//   years at most) and confirms each candidate with the day test itself.
//
// All arithmetic is on seconds since 1899-12-30 00:00:00.

namespace vel {

namespace {

constexpr std::int64_t kDay = kSecondsPerDay;

// Months in the 400-year cycle after which the Gregorian calendar (month
// lengths and weekdays alike) repeats.
constexpr std::int64_t kMonthCycle = 400 * 12;
constexpr std::int64_t kYearCycle = 400;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// 0 = Sunday .. 6 = Saturday of a day number (day 0, 1899-12-30, was a Saturday).
int WeekdayOfDayNumber(std::int64_t day) { return static_cast<int>(((day + 6) % 7 + 7) % 7); }

// The parts of an item the rules read, in seconds.
struct Rule {
    int kind;
    int x;
    int y;
    int z;
    std::int64_t start;       // Start
    std::int64_t end;         // End
    std::int64_t repStart;    // RepStart
    std::int64_t repEnd;      // RepEnd
    std::int64_t startTod;    // time of day of Start
    std::int64_t endTod;      // time of day of End
    std::int64_t length;      // endTod - startTod: the length of a repeating occurrence
    std::int64_t repStartMonth;  // MonthIndex of RepStart
};

// Answers nullopt for an item that can never occur: deleted, an unknown kind,
// parameters the editor never produces, or date-times that are not valid.
std::optional<Rule> RuleOf(const ScheduleItem& item) {
    if (item.SyncFlag == SyncDeleted) return std::nullopt;
    Rule r{};
    r.kind = item.RepType;
    r.x = item.RepX;
    r.y = item.RepY;
    r.z = item.RepZ;
    if (!item.Start.IsValid() || !item.End.IsValid()) return std::nullopt;
    r.start = item.Start.Seconds();
    r.end = item.End.Seconds();
    r.startTod = item.Start.SecondsOfDay();
    r.endTod = item.End.SecondsOfDay();
    r.length = r.endTod - r.startTod;
    if (r.kind == RepeatNone) return r;
    if (r.kind < RepeatNone || r.kind > RepeatYearlyByOrdinal) return std::nullopt;
    if (!item.RepStart.IsValid() || !item.RepEnd.IsValid()) return std::nullopt;
    r.repStart = item.RepStart.Seconds();
    r.repEnd = item.RepEnd.Seconds();
    if (r.kind == RepeatMonthlyByDay || r.kind == RepeatMonthlyByOrdinal) {
        const CivilDate rs = item.RepStart.Date();
        r.repStartMonth = static_cast<std::int64_t>(rs.year) * 12 + rs.month - 1;
    }
    if (r.kind <= RepeatMonthlyByOrdinal && r.x < 1) return std::nullopt;
    if (r.kind == RepeatMonthlyByOrdinal || r.kind == RepeatYearlyByOrdinal) {
        if (r.y < 1 || r.y > LastOrdinal || r.z < AnyDay || r.z > SaturdayKind) return std::nullopt;
    }
    return r;
}

// The occurrence starts s for which an occurrence (s, s + length) touches the
// window: (e > windowStart and s < windowEnd), or a zero-length occurrence at
// exactly windowStart. Both ends included.
struct StartRange {
    std::int64_t low;
    std::int64_t high;
};

StartRange TouchingStarts(std::int64_t length, std::int64_t windowStart, std::int64_t windowEnd) {
    const std::int64_t low = length == 0 ? windowStart : windowStart - length + 1;
    return {low, windowEnd - 1};
}

// Whether some first + k * step (k >= 0) lies in [low, high].
bool ProgressionHits(std::int64_t first, std::int64_t step, std::int64_t low, std::int64_t high) {
    low = std::max(low, first);
    if (low > high) return false;
    const std::int64_t k = CeilDiv(low - first, step);
    return first + k * step <= high;
}

bool Overlaps(std::int64_t s, std::int64_t e, std::int64_t windowStart, std::int64_t windowEnd) {
    return (e > windowStart && s < windowEnd) || (s == e && s == windowStart);
}

// An occurrence on the day with that number: does it touch the window?
bool DayOccurrenceTouches(const Rule& r, std::int64_t day, std::int64_t windowStart, std::int64_t windowEnd) {
    const std::int64_t midnight = day * kDay;
    const std::int64_t s = midnight + r.startTod;
    const std::int64_t e = midnight + r.endTod;
    // Composing before the first valid date gives an invalid value, which touches nothing.
    if (midnight < kFirstValidSecond) return false;
    return Overlaps(s, e, windowStart, windowEnd);
}

// The days of a month that an ordinal rule names: `count` consecutive days
// from `first` (one day, or seven for AnyDay).
struct OrdinalDays {
    int first;
    int count;
};

OrdinalDays OrdinalDaysOf(int year, int month, int ordinal, int dayKind) {
    const int length = DaysInMonth(year, month);
    if (dayKind == AnyDay) {
        // The n-th of each weekday: days 7(n-1)+1 .. 7n, or the last seven.
        return {ordinal == LastOrdinal ? length - 6 : 7 * (ordinal - 1) + 1, 7};
    }
    if (dayKind >= SundayKind) return {NthWeekdayOfMonth(year, month, ordinal, dayKind - SundayKind), 1};
    const int firstWeekday = WeekdayOf(year, month, 1);
    auto counts = [&](int day) {
        const int weekday = (firstWeekday + day - 1) % 7;
        const bool weekend = weekday == 0 || weekday == 6;
        return dayKind == WeekendDay ? weekend : !weekend;
    };
    if (ordinal == LastOrdinal) {
        for (int day = length; day >= 1; --day) {
            if (counts(day)) return {day, 1};
        }
        return {0, 0};
    }
    int seen = 0;
    for (int day = 1; day <= length; ++day) {
        if (counts(day) && ++seen == ordinal) return {day, 1};
    }
    return {0, 0};
}

std::int64_t MonthIndex(int year, int month) { return static_cast<std::int64_t>(year) * 12 + month - 1; }

// Months since RepStart's month: a multiple of RepX (truncating remainder 0).
bool MonthIntervalMatches(const Rule& r, int year, int month) {
    return (MonthIndex(year, month) - r.repStartMonth) % r.x == 0;
}

bool InRepeatRange(const Rule& r, std::int64_t windowStart) {
    return r.repStart <= windowStart && windowStart <= r.repEnd;
}

bool OrdinalOccurrenceTouches(const Rule& r, int year, int month, std::int64_t windowStart, std::int64_t windowEnd) {
    const OrdinalDays days = OrdinalDaysOf(year, month, r.y, r.z);
    const std::int64_t first = DaysFromCivil(year, static_cast<unsigned>(month), 1) - 1;
    for (int i = 0; i < days.count; ++i) {
        if (DayOccurrenceTouches(r, first + days.first + i, windowStart, windowEnd)) return true;
    }
    return false;
}

// MakeDateTime's carry: the day number of (year, month, day) for day 0..31.
std::optional<std::int64_t> ComposedDay(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 0 || day > 31) return std::nullopt;
    return DaysFromCivil(year, static_cast<unsigned>(month), 1) + day - 1;
}

bool Occurs(const Rule& r, std::int64_t windowStart, std::int64_t windowEnd) {
    switch (r.kind) {
    case RepeatNone:
        return Overlaps(r.start, r.end, windowStart, windowEnd);
    case RepeatDaily: {
        // Starts RepStart + tod(Start) + k * RepX days, no later than RepEnd,
        // with an end that is still a valid date-time.
        const StartRange touching = TouchingStarts(r.length, windowStart, windowEnd);
        const std::int64_t high = std::min({touching.high, r.repEnd, kLastValidSecond - r.length});
        return ProgressionHits(r.repStart + r.startTod, r.x * kDay, touching.low, high);
    }
    case RepeatWeekly: {
        const int weekday = WeekdayOfDayNumber(FloorDiv(windowStart, kDay));
        if (((static_cast<unsigned>(r.y) >> weekday) & 1u) == 0) return false;
        // Week rows start on the Sunday on or before RepStart (keeping RepStart's time of day).
        const std::int64_t weekStart = r.repStart - WeekdayOfDayNumber(FloorDiv(r.repStart, kDay)) * kDay;
        if (weekStart < kFirstValidSecond) return false;
        const StartRange touching = TouchingStarts(r.length, windowStart, windowEnd);
        const std::int64_t low = std::max(touching.low, r.repStart);
        const std::int64_t high = std::min({touching.high, r.repEnd, kLastValidSecond - r.length});
        return ProgressionHits(weekStart + weekday * kDay + r.startTod, 7 * static_cast<std::int64_t>(r.x) * kDay, low, high);
    }
    case RepeatMonthlyByDay: {
        const CivilDate w = CivilFromDays(FloorDiv(windowStart, kDay));
        if (!MonthIntervalMatches(r, w.year, w.month)) return false;
        const auto day = ComposedDay(w.year, w.month, r.y);
        return day && DayOccurrenceTouches(r, *day, windowStart, windowEnd) && InRepeatRange(r, windowStart);
    }
    case RepeatMonthlyByOrdinal: {
        const CivilDate w = CivilFromDays(FloorDiv(windowStart, kDay));
        if (!MonthIntervalMatches(r, w.year, w.month) || !InRepeatRange(r, windowStart)) return false;
        return OrdinalOccurrenceTouches(r, w.year, w.month, windowStart, windowEnd);
    }
    case RepeatYearlyByDate: {
        const CivilDate w = CivilFromDays(FloorDiv(windowStart, kDay));
        const auto day = ComposedDay(w.year, r.x, r.y);
        return day && DayOccurrenceTouches(r, *day, windowStart, windowEnd) && InRepeatRange(r, windowStart);
    }
    case RepeatYearlyByOrdinal: {
        const CivilDate w = CivilFromDays(FloorDiv(windowStart, kDay));
        if (w.month != r.x || !InRepeatRange(r, windowStart)) return false;
        return OrdinalOccurrenceTouches(r, w.year, w.month, windowStart, windowEnd);
    }
    default:
        return false;
    }
}

bool OccursOnDay(const Rule& r, std::int64_t day) { return Occurs(r, day * kDay, (day + 1) * kDay); }

// The earliest day in [from, to] on which the item occurs.
class FirstOccurrenceSearch {
public:
    FirstOccurrenceSearch(const Rule& r, std::int64_t from, std::int64_t to) : r_(r), from_(from), to_(to) {}

    std::optional<std::int64_t> Find() {
        switch (r_.kind) {
        case RepeatNone: return FindOnce();
        case RepeatDaily: return FindDaily();
        case RepeatWeekly: return FindWeekly();
        case RepeatMonthlyByDay:
        case RepeatMonthlyByOrdinal: return FindMonthly();
        case RepeatYearlyByDate:
        case RepeatYearlyByOrdinal: return FindYearly();
        default: return std::nullopt;
        }
    }

private:
    // Keeps the day when it occurs and beats the best so far.
    void Offer(std::int64_t day) {
        if (day < from_ || day > to_ || (best_ && *best_ <= day)) return;
        if (OccursOnDay(r_, day)) best_ = day;
    }

    // The days a single item touches run without a gap from the day of its
    // Start, so the first candidate decides.
    std::optional<std::int64_t> FindOnce() {
        Offer(std::max(from_, FloorDiv(r_.start, kDay)));
        return best_;
    }

    // Occurrence k starts at RepStart + tod(Start) + k * RepX days. It touches
    // a whole day only on RepStart's day + k * RepX, or the day after when
    // RepStart has a time of day of its own. For each of the two offsets the
    // first k at or after `from` decides: later k differ only by coming
    // closer to RepEnd.
    std::optional<std::int64_t> FindDaily() {
        const std::int64_t base = FloorDiv(r_.repStart, kDay);
        for (int offset = 0; offset <= 1; ++offset) {
            const std::int64_t k = std::max<std::int64_t>(0, CeilDiv(from_ - base - offset, r_.x));
            Offer(base + k * r_.x + offset);
        }
        return best_;
    }

    // A day of weekday w occurs only in week rows 0, RepX, 2 RepX .. after the
    // Sunday of RepStart's week. The first such row at or after `from` may
    // still be the first week before RepStart, so the next row is tried too.
    std::optional<std::int64_t> FindWeekly() {
        if ((r_.y & 0x7F) == 0) return std::nullopt;
        const std::int64_t startDay = FloorDiv(r_.repStart, kDay);
        const std::int64_t sunday = startDay - WeekdayOfDayNumber(startDay);
        const std::int64_t period = 7 * static_cast<std::int64_t>(r_.x);
        for (int weekday = 0; weekday < 7; ++weekday) {
            if (((static_cast<unsigned>(r_.y) >> weekday) & 1u) == 0) continue;
            const std::int64_t k = std::max<std::int64_t>(0, CeilDiv(from_ - sunday - weekday, period));
            Offer(sunday + weekday + k * period);
            Offer(sunday + weekday + (k + 1) * period);
        }
        return best_;
    }

    // An occurrence composed on a day (at the times of day of Start and End)
    // touches a whole day only when it lies on that day and either ends after
    // its midnight or is a zero-length one at midnight.
    bool ComposedOccurrenceFitsItsDay() const { return r_.endTod > 0 || r_.startTod == 0; }

    // Candidate days of the month, ascending; answers false once past `to`.
    bool OfferMonth(int year, int month) {
        if (r_.kind == RepeatMonthlyByDay) {
            // A day the month does not have carries out of it: no occurrence.
            if (r_.y >= 1 && r_.y <= DaysInMonth(year, month)) {
                Offer(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(r_.y)));
            }
        } else {
            const OrdinalDays days = OrdinalDaysOf(year, month, r_.y, r_.z);
            const std::int64_t first = DaysFromCivil(year, static_cast<unsigned>(month), 1) - 1;
            for (int i = 0; i < days.count && !best_; ++i) Offer(first + days.first + i);
        }
        return DaysFromCivil(year, static_cast<unsigned>(month), 1) <= to_;
    }

    // Months RepStart's month + n, n a multiple of RepX, from the month of
    // `from`. Whether a month has an occurrence depends, past the first
    // month, only on its place in the 400-year cycle and on RepEnd, so one
    // cycle of months settles it.
    std::optional<std::int64_t> FindMonthly() {
        if (!ComposedOccurrenceFitsItsDay()) return std::nullopt;
        const CivilDate f = CivilFromDays(from_);
        const std::int64_t startIndex = r_.repStartMonth;
        const std::int64_t fromIndex = MonthIndex(f.year, f.month);
        std::int64_t n = fromIndex <= startIndex ? 0 : CeilDiv(fromIndex - startIndex, r_.x) * r_.x;
        for (std::int64_t i = 0; i <= kMonthCycle + 1 && !best_; ++i, n += r_.x) {
            const std::int64_t index = startIndex + n;
            const int year = static_cast<int>(index / 12);
            if (year > 9999) break;
            if (!OfferMonth(year, static_cast<int>(index % 12) + 1)) break;
        }
        return best_;
    }

    // One candidate month per year; the years repeat after 400.
    std::optional<std::int64_t> FindYearly() {
        if (!ComposedOccurrenceFitsItsDay()) return std::nullopt;
        if (r_.x < 1 || r_.x > 12) return std::nullopt;
        const int firstYear = CivilFromDays(from_).year;
        for (int year = firstYear; year <= firstYear + kYearCycle + 1 && year <= 9999 && !best_; ++year) {
            if (r_.kind == RepeatYearlyByDate) {
                // The composed date may carry into the next month (February 29
                // is March 1 in a common year); it is the day to try.
                const auto day = ComposedDay(year, r_.x, r_.y);
                if (!day) return std::nullopt;
                Offer(*day);
                if (*day > to_) break;
            } else if (!OfferMonth(year, r_.x)) {
                break;
            }
        }
        return best_;
    }

    const Rule& r_;
    std::int64_t from_;
    std::int64_t to_;
    std::optional<std::int64_t> best_;
};

}  // namespace

bool OccursOn(const ScheduleItem& item, const DateTime& windowStart, const DateTime& windowEnd) {
    if (!windowStart.IsValid() || !windowEnd.IsValid() || !(windowStart < windowEnd)) return false;
    if (item.RepType == RepeatNone) {
        // Most items of a calendar: no rule to read.
        return item.SyncFlag != SyncDeleted && item.Start.IsValid() && item.End.IsValid() &&
               Overlaps(item.Start.Seconds(), item.End.Seconds(), windowStart.Seconds(), windowEnd.Seconds());
    }
    const auto rule = RuleOf(item);
    return rule && Occurs(*rule, windowStart.Seconds(), windowEnd.Seconds());
}

DateTime NextAlarmTime(const ScheduleItem& item, const DateTime& now) {
    const auto rule = RuleOf(item);
    if (!rule || !now.IsValid()) return NoNextAlarm();
    // Days are tried from today up to the day of Start (single items) or of
    // RepEnd, and today at least.
    const std::int64_t nowMinute = now.Seconds() - now.Second();
    const std::int64_t today = FloorDiv(nowMinute, kDay);
    const std::int64_t limit = rule->kind == RepeatNone ? rule->start : rule->repEnd;
    const std::int64_t lastDay = std::max(today, FloorDiv(limit, kDay));
    // The alarm of a day is that day at Start's hour and minute, minus the
    // lead; the first day whose moment is still ahead of now.
    const std::int64_t startMinute = rule->startTod - rule->startTod % 60;
    const std::int64_t lead = item.Alarm;
    const std::int64_t firstDay = std::max(today, FloorDiv(nowMinute - startMinute + lead, kDay) + 1);
    if (firstDay > lastDay) return NoNextAlarm();
    const auto day = FirstOccurrenceSearch(*rule, firstDay, lastDay).Find();
    if (!day) return NoNextAlarm();
    const std::int64_t alarm = *day * kDay + startMinute - lead;
    if (alarm > kLastValidSecond) return NoNextAlarm();
    return DateTime::FromSeconds(alarm);
}

}  // namespace vel
