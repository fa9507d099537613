#pragma once
// The source of "now". Everything that reads the clock takes a Clock, so that
// tests can fix the moment.

#include "DateTime.h"

namespace vel {

class Clock {
public:
    virtual ~Clock() = default;
    // The current local date-time, truncated to whole seconds.
    virtual DateTime Now() const = 0;
};

// The system clock in local time.
class SystemClock final : public Clock {
public:
    DateTime Now() const override;
};

// A clock that answers whatever it was last set to.
class FixedClock final : public Clock {
public:
    explicit FixedClock(DateTime now = DateTime()) : now_(now) {}
    DateTime Now() const override { return now_; }
    void Set(DateTime now) { now_ = now; }
    void Advance(std::int64_t seconds) { now_ = now_ + TimeSpan::FromSeconds(seconds); }

private:
    DateTime now_;
};

}  // namespace vel
