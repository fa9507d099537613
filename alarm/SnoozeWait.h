#pragma once
// The snooze: the notifier sleeps on its only thread for the chosen minutes.

#include <cstdint>

namespace vel {

// Minutes to milliseconds in 64 bits; negative minutes count as 0.
std::int64_t SnoozeMilliseconds(std::int64_t minutes);

// Blocks the calling thread for that long; the program does nothing meanwhile.
void BlockFor(std::int64_t milliseconds);

}  // namespace vel
