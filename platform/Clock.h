// Monotonic time in milliseconds. The simulated machine and the test doubles share one, so that
// pending states, timers and waits run on a virtual clock in tests.
#pragma once

#include <cstdint>

namespace vc {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
};

// A clock that only moves when told to.
class ManualClock final : public Clock {
public:
    std::int64_t nowMs() const override { return now_; }
    void advance(std::int64_t ms) { now_ += ms; }
    void set(std::int64_t ms) { now_ = ms; }

private:
    std::int64_t now_ = 0;
};

// The process's steady clock.
class SteadyClock final : public Clock {
public:
    std::int64_t nowMs() const override;
};

} // namespace vc
