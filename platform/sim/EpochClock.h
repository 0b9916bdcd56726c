// Wall-clock time in milliseconds since 1970. The persisted machine stores when pending states
// began, so every process that opens it must read the same clock; a steady clock is per boot.
#pragma once

#include "platform/Clock.h"

namespace vc::sim {

class EpochClock final : public Clock {
public:
    std::int64_t nowMs() const override;
};

} // namespace vc::sim
