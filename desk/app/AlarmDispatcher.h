#pragma once

#include <memory>

#include "model/ScheduleItem.h"

namespace vel {

struct GlobalState;
class ProcessLauncher;

// The one-minute tick: due alarms start the notifier, items' programs start at
// their start minute, and the item lists are rebuilt every hour.
//
// Ticks also arrive while a message box of a tick is open, so a tick may run
// inside another. Each run works on its own copy of the item it handles and
// reads the list lengths anew at every step.
class AlarmDispatcher {
public:
    // Ticks between the periodic rebuilds of the item lists.
    static constexpr int kRebuildEvery = 60;

    // Starts programs with posix_spawn.
    explicit AlarmDispatcher(GlobalState& state);
    // Starts programs through `launcher`, which must outlive the dispatcher.
    AlarmDispatcher(GlobalState& state, ProcessLauncher& launcher);
    ~AlarmDispatcher();
    AlarmDispatcher(const AlarmDispatcher&) = delete;
    AlarmDispatcher& operator=(const AlarmDispatcher&) = delete;

    void Tick();
    int RebuildTicks() const { return rebuildTicks_; }

private:
    void ScanAlarms(const DateTime& now);
    void ScanPrograms(const DateTime& now);
    // After the alarm has been given: off for a single item, else the next
    // moment (off when there is none ahead).
    static void Rearm(ScheduleItem& item, const DateTime& now);

    GlobalState& state_;
    std::unique_ptr<ProcessLauncher> ownLauncher_;
    ProcessLauncher& launcher_;
    int rebuildTicks_ = 0;
};

}  // namespace vel
