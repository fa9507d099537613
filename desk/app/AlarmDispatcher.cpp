#include "app/AlarmDispatcher.h"

#include "app/GlobalState.h"
#include "view/ItemLists.h"

namespace vel {

// Placeholder until the dispatcher lands: the hourly rebuild only.
void AlarmDispatcher::Tick() {
    if (++rebuildTicks_ >= 60) {
        RebuildItemLists(state_);
        rebuildTicks_ = 0;
    }
}

}  // namespace vel
