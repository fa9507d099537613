#pragma once

namespace vel {

struct GlobalState;

// The first synchronisation with the server, under the wait cursor; the item
// lists are rebuilt whether or not the server answered.
void SynchronizeAtStartup(GlobalState& state);

}  // namespace vel
