#include "app/StartupSync.h"

#include "app/GlobalState.h"
#include "view/ItemLists.h"

namespace vel {

// Placeholder until the server link lands: the stored items are shown.
void SynchronizeAtStartup(GlobalState& state) { RebuildItemLists(state); }

}  // namespace vel
