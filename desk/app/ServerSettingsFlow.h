#pragma once

namespace vel {

struct GlobalState;

// The server settings command: the dialog, then the settings stored and a
// synchronisation with the new values at once.
void RunServerSettingsFlow(GlobalState& state);

}  // namespace vel
