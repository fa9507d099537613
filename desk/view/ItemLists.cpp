#include "view/ItemLists.h"

#include <utility>

#include "app/GlobalState.h"
#include "model/Calendar.h"

namespace vel {

namespace {

// Alarms falling due within this many seconds are kept at hand for the timer.
constexpr std::int64_t kAlarmHorizonSeconds = 2 * 3600;

void FillFromStore(GlobalState& state) {
    const int year = state.PeriodDate.Year();
    const int month = state.PeriodDate.Month();
    const DateTime lower = TwentiethOfPreviousMonth(year, month);
    const DateTime upper = TenthOfNextMonth(year, month);
    const DateTime alarmLimit = state.Now() + TimeSpan::FromSeconds(kAlarmHorizonSeconds);

    // One pass over the table fills both lists; each keeps store order until
    // it is sorted.
    ScheduleItem item;
    for (int more = state.Db.FirstItem(item); more != 0; more = state.Db.NextItem(item)) {
        item.ClearCellRects();
        const bool inPeriod = item.RepType != RepeatNone || (item.Start < upper && item.End >= lower);
        const bool alarmNear = item.Alarm >= 0 && item.Start - TimeSpan::FromSeconds(item.Alarm) < alarmLimit;
        // The last list to take the item takes it by move.
        if (inPeriod && alarmNear) {
            state.VisibleItems.Append(item);
            state.AlarmItems.Append(std::move(item));
        } else if (inPeriod) {
            state.VisibleItems.Append(std::move(item));
        } else if (alarmNear) {
            state.AlarmItems.Append(std::move(item));
        }
    }
}

}  // namespace

void RebuildItemLists(GlobalState& state) {
    state.VisibleItems.RemoveAll();
    state.AlarmItems.RemoveAll();
    if (state.Db.IsOpen()) {
        try {
            FillFromStore(state);
        } catch (const StoreError&) {
            // An unreadable table shows as an empty one.
            state.VisibleItems.RemoveAll();
            state.AlarmItems.RemoveAll();
        }
    }
    const ItemOrder order = state.ViewMode == ViewMonth ? ItemOrder::ByStart : ItemOrder::ByLength;
    state.VisibleItems.Sort(order);
    state.AlarmItems.Sort(order);
    if (state.OwnSelection >= state.VisibleItems.Count()) state.OwnSelection = -1;
}

}  // namespace vel
