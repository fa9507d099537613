#pragma once

namespace vel {

struct GlobalState;

// Opens the database at DataPath (or creates it), loads the stored settings
// into the state and purges old deletions. On failure it shows the message
// and answers false: the program must end without showing its window.
bool OpenStoreAtStartup(GlobalState& state);

}  // namespace vel
