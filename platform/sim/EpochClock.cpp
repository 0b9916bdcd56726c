// The wall clock in milliseconds since 1970, which every process sharing a machine file agrees on.
#include "platform/sim/EpochClock.h"

#include <chrono>

namespace vc::sim {

std::int64_t EpochClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace vc::sim
