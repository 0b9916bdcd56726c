// Which process owns a handle, so that handles left behind by a process that has ended stop
// counting, as Windows closes a process's handles when it ends.
#pragma once

#include <cstdint>

namespace vc::sim {

struct ProcessIdentity {
    std::int64_t pid = 0;
    std::int64_t startTime = 0; // in clock ticks since boot; tells a reused pid apart
};

ProcessIdentity currentProcess();
bool processAlive(const ProcessIdentity& process);

} // namespace vc::sim
