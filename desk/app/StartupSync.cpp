#include "app/StartupSync.h"

#include "app/GlobalState.h"
#include "net/ServerLink.h"
#include "view/ItemLists.h"

namespace vel {

namespace {

// The wait cursor for the life of the object, also when a store error escapes.
class WaitCursor {
public:
    explicit WaitCursor(UserInterface& ui) : ui_(ui) { ui_.SetWaitCursor(true); }
    ~WaitCursor() { ui_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    UserInterface& ui_;
};

}  // namespace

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
