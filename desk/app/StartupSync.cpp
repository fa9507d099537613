#include "app/StartupSync.h"

#include "app/GlobalState.h"
#include "app/WaitCursor.h"
#include "net/ServerLink.h"
#include "view/ItemLists.h"

namespace vel {

void SynchronizeAtStartup(GlobalState& state) {
    int synchronized = 0;
    {
        WaitCursor wait(*state.Ui);
        ServerLink link(state);
        synchronized = link.Synchronize();
    }
    // A refused login rebuilt nothing: show the stored items anyway.
    if (synchronized == 0) RebuildItemLists(state);
}

}  // namespace vel
