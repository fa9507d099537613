// Speed of the recurrence rules: OccursOn per kind near RepStart and fifty
// years later, one month grid over 10,000 items, and NextAlarmTime for the
// items that make a day-by-day search slow.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/Calendar.h"
#include "model/Codes.h"
#include "model/Recurrence.h"

namespace {

using namespace vel;

// The fastest repetition: the least disturbed by other work on a shared machine.
double Fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return MakeDateTime(y, mo, d, h, mi, s); }

// A rule of each kind, repeating from 2005-08-01 to 2099-12-31 at 09:00-10:00.
ScheduleItem ItemOfKind(int kind) {
    ScheduleItem it;
    it.SyncFlag = SyncDone;
    it.RepType = kind;
    it.RepStart = At(2005, 8, 1);
    it.RepEnd = At(2099, 12, 31, 23, 59, 0);
    it.Start = At(2005, 8, 1, 9);
    it.End = At(2005, 8, 1, 10);
    switch (kind) {
    case RepeatDaily: it.RepX = 1; break;
    case RepeatWeekly: it.RepX = 1; it.RepY = 2 | 8 | 32; break;
    case RepeatMonthlyByDay: it.RepX = 1; it.RepY = 15; break;
    case RepeatMonthlyByOrdinal: it.RepX = 1; it.RepY = 2; it.RepZ = TuesdayKind; break;
    case RepeatYearlyByDate: it.RepX = 8; it.RepY = 15; break;
    case RepeatYearlyByOrdinal: it.RepX = 11; it.RepY = 4; it.RepZ = ThursdayKind; break;
    default: break;
    }
    return it;
}

// OccursOn for the seven whole days starting `offset` days after RepStart
// (after Start for a single item). Arguments: kind, offset in days.
void BM_OccursOn(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const ScheduleItem item = ItemOfKind(kind);
    const DateTime first = item.RepStart + MakeSpan(state.range(1), 0, 0, 0);
    DateTime days[8];
    for (int i = 0; i < 8; ++i) days[i] = first + MakeSpan(i, 0, 0, 0);
    for (auto _ : state) {
        for (int i = 0; i < 7; ++i) benchmark::DoNotOptimize(OccursOn(item, days[i], days[i + 1]));
    }
    state.SetItemsProcessed(state.iterations() * 7);
}

constexpr int kFiftyYears = 50 * 365 + 12;  // 2055-08-01
BENCHMARK(BM_OccursOn)
    ->ArgNames({"kind", "days"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, kFiftyYears}})
    ->ComputeStatistics("min", Fastest);

// 10,000 items of every kind with varied parameters, as a long-used calendar holds.
std::vector<ScheduleItem> MixedItems(int count) {
    std::mt19937 rng(42);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<ScheduleItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ScheduleItem it;
        it.SyncFlag = SyncDone;
        // Half single items, half repeating ones.
        it.RepType = i % 2 == 0 ? RepeatNone : pick(1, 6);
        const DateTime day = At(pick(2000, 2030), pick(1, 12), pick(1, 28));
        it.Start = day + MakeSpan(0, pick(0, 22), 30 * pick(0, 1), 0);
        it.End = it.Start + MakeSpan(0, 0, 30 * pick(0, 8), 0);
        it.RepStart = day;
        it.RepEnd = At(pick(2031, 2099), 12, 31, 23, 59, 0);
        switch (it.RepType) {
        case RepeatDaily: it.RepX = pick(1, 10); break;
        case RepeatWeekly: it.RepX = pick(1, 4); it.RepY = pick(1, 127); break;
        case RepeatMonthlyByDay: it.RepX = pick(1, 3); it.RepY = pick(1, 31); break;
        case RepeatMonthlyByOrdinal: it.RepX = pick(1, 3); it.RepY = pick(1, 5); it.RepZ = pick(1, 10); break;
        case RepeatYearlyByDate: it.RepX = pick(1, 12); it.RepY = pick(1, 31); break;
        case RepeatYearlyByOrdinal: it.RepX = pick(1, 12); it.RepY = pick(1, 5); it.RepZ = pick(1, 10); break;
        default: break;
        }
        items.push_back(it);
    }
    return items;
}

// The month view's 42 day windows for August 2030, formed as the view forms them.
std::vector<DateTime> MonthGridDays(int year, int month) {
    std::vector<DateTime> days;
    const int firstCell = 1 - WeekdayOf(year, month, 1);
    for (int cell = 0; cell <= 42; ++cell) days.push_back(NormalizedDate(year, month, firstCell + cell));
    return days;
}

void BM_MonthGrid10000Items(benchmark::State& state) {
    const std::vector<ScheduleItem> items = MixedItems(10000);
    const std::vector<DateTime> days = MonthGridDays(2030, 8);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const ScheduleItem& it : items) {
            for (int cell = 0; cell < 42; ++cell) hits += OccursOn(it, days[cell], days[cell + 1]);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["occurrences"] = hits;
    state.SetItemsProcessed(state.iterations() * 42 * 10000);
}
BENCHMARK(BM_MonthGrid10000Items)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

// Items for which a day-by-day search to RepEnd (year 9999) would walk
// millions of days.
enum AlarmCase {
    WeeklyNoWeekday,
    MonthlyDay31EveryYearFromApril,
    MonthlyDay29Every1200Months,
    OrdinalEndingAtMidnight,
    YearlyJanuary0,
    DailyInterval32767,
    DailyNextDay,
    SingleItem,
};

ScheduleItem AlarmItem(AlarmCase which) {
    ScheduleItem it = ItemOfKind(RepeatDaily);
    it.RepEnd = At(9999, 12, 31, 23, 59, 0);
    it.Alarm = 600;
    switch (which) {
    case WeeklyNoWeekday: it.RepType = RepeatWeekly; it.RepY = 0; break;
    case MonthlyDay31EveryYearFromApril:
        it.RepType = RepeatMonthlyByDay;
        it.RepX = 12;
        it.RepY = 31;
        it.RepStart = At(2005, 4, 1);
        break;
    case MonthlyDay29Every1200Months:
        it.RepType = RepeatMonthlyByDay;
        it.RepX = 1200;
        it.RepY = 29;
        it.RepStart = At(2100, 2, 1);
        break;
    case OrdinalEndingAtMidnight:  // 09:00 to 00:00 of its own day never fits a day
        it.RepType = RepeatMonthlyByOrdinal;
        it.RepY = 1;
        it.RepZ = AnyDay;
        it.End = At(2005, 8, 2);
        break;
    case YearlyJanuary0: it.RepType = RepeatYearlyByDate; it.RepX = 1; it.RepY = 0; break;
    case DailyInterval32767: it.RepX = 32767; break;
    case DailyNextDay: break;
    case SingleItem: it.RepType = RepeatNone; it.Start = At(2030, 1, 1, 9); it.End = At(2030, 1, 1, 10); break;
    }
    return it;
}

void BM_NextAlarmTime(benchmark::State& state) {
    const ScheduleItem item = AlarmItem(static_cast<AlarmCase>(state.range(0)));
    const DateTime now = At(2025, 6, 1, 12, 0, 30);
    for (auto _ : state) benchmark::DoNotOptimize(NextAlarmTime(item, now));
}
BENCHMARK(BM_NextAlarmTime)
    ->ArgName("case")
    ->DenseRange(WeeklyNoWeekday, SingleItem)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

}  // namespace
