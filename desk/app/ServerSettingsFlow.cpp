#include "app/ServerSettingsFlow.h"

#include "app/GlobalState.h"

namespace vel {

// Placeholder until the server link lands.
void RunServerSettingsFlow(GlobalState&) {}

}  // namespace vel
