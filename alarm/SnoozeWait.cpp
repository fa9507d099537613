#include "SnoozeWait.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vel {

std::int64_t SnoozeMilliseconds(std::int64_t minutes) {
    // Any int minute count times 60000 fits 64 bits; clamp the rest anyway.
    constexpr std::int64_t kMaxMinutes = INT64_MAX / 60000;
    return std::clamp<std::int64_t>(minutes, 0, kMaxMinutes) * 60000;
}

void BlockFor(std::int64_t milliseconds) {
    // Sleep in bounded steps so no duration conversion can overflow.
    constexpr std::int64_t kStep = 3600 * 1000;
    while (milliseconds > 0) {
        const std::int64_t step = std::min(milliseconds, kStep);
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        milliseconds -= step;
    }
}

}  // namespace vel
