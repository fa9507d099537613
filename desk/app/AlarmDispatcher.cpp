#include "app/AlarmDispatcher.h"

#include "app/AlarmNotifier.h"
#include "app/GlobalState.h"
#include "app/ItemProgram.h"
#include "app/ProcessLauncher.h"
#include "model/Codes.h"
#include "model/Recurrence.h"
#include "view/ItemLists.h"

namespace vel {

AlarmDispatcher::AlarmDispatcher(GlobalState& state)
    : state_(state), ownLauncher_(std::make_unique<PosixSpawnLauncher>()), launcher_(*ownLauncher_) {}

AlarmDispatcher::AlarmDispatcher(GlobalState& state, ProcessLauncher& launcher)
    : state_(state), launcher_(launcher) {}

AlarmDispatcher::~AlarmDispatcher() = default;

void AlarmDispatcher::Tick() {
    launcher_.ReapExited();
    const DateTime now = state_.Now();
    ScanAlarms(now);
    ScanPrograms(now);
    if (++rebuildTicks_ >= kRebuildEvery) {
        RebuildItemLists(state_);
        rebuildTicks_ = 0;
    }
}

void AlarmDispatcher::ScanAlarms(const DateTime& now) {
    // The length is read at every step: a message box below lets a nested
    // tick rebuild the list.
    for (int i = 0; i < state_.AlarmItems.Count(); ++i) {
        ScheduleItem item = state_.AlarmItems.At(i);
        // A deleted item stays in the list until the deletion is purged; it
        // never occurs, so it never rings either.
        if (item.SyncFlag == SyncDeleted || item.Alarm < 0 || !(item.AlarmTime <= now)) continue;
        LaunchNotifier(state_, launcher_, item);
        Rearm(item, now);
        state_.Db.UpdateItem(item);  // SyncFlag and Updated as they were: a local matter
        RebuildItemLists(state_);
    }
}

void AlarmDispatcher::Rearm(ScheduleItem& item, const DateTime& now) {
    if (item.RepType == RepeatNone) {
        item.Alarm = NoAlarm;
        return;
    }
    item.AlarmTime = NextAlarmTime(item, now);
    if (item.AlarmTime < now) item.Alarm = NoAlarm;
}

void AlarmDispatcher::ScanPrograms(const DateTime& now) {
    const DateTime today = MakeDate(now.Year(), now.Month(), now.Day());
    const DateTime tomorrow = today + MakeSpan(1, 0, 0, 0);
    for (int i = 0; i < state_.VisibleItems.Count(); ++i) {
        const ScheduleItem item = state_.VisibleItems.At(i);
        if (item.Execute.empty() || item.Type != ItemTimed) continue;
        if (now.Hour() != item.Start.Hour() || now.Minute() != item.Start.Minute()) continue;
        if (!OccursOn(item, today, tomorrow)) continue;
        RunItemProgram(state_, launcher_, item);
    }
}

}  // namespace vel
