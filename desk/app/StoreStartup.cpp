#include "app/StoreStartup.h"

#include "app/GlobalState.h"

namespace vel {

// Placeholder until the store lands.
bool OpenStoreAtStartup(GlobalState&) { return true; }

}  // namespace vel
