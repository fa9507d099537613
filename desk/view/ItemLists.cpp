#include "view/ItemLists.h"

#include "app/GlobalState.h"

namespace vel {

// Placeholder until the store lands.
void RebuildItemLists(GlobalState& state) {
    state.VisibleItems.RemoveAll();
    state.AlarmItems.RemoveAll();
    state.OwnSelection = -1;
}

}  // namespace vel
