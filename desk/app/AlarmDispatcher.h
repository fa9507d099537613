#pragma once

namespace vel {

struct GlobalState;

// The one-minute tick: due alarms start the notifier, items' programs start at
// their start minute, and the item lists are rebuilt every hour.
class AlarmDispatcher {
public:
    explicit AlarmDispatcher(GlobalState& state) : state_(state) {}
    void Tick();
    int RebuildTicks() const { return rebuildTicks_; }

private:
    GlobalState& state_;
    int rebuildTicks_ = 0;
};

}  // namespace vel
