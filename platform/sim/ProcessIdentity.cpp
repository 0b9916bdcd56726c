// Which process this is, and whether another one still runs: for the handles a process leaves
// behind in the machine file.
#include "platform/sim/ProcessIdentity.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vc::sim {

namespace {

// Field 22 of /proc/PID/stat; 0 when it cannot be read (then the pid alone decides).
std::int64_t startTimeOf(std::int64_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The command name is in parentheses and may hold spaces; count fields after it.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return std::strtoll(field.c_str(), nullptr, 10);
    }
    return 0;
}

} // namespace

ProcessIdentity currentProcess() {
    const std::int64_t pid = ::getpid();
    return {pid, startTimeOf(pid)};
}

bool processAlive(const ProcessIdentity& process) {
    if (process.pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(process.pid), 0) != 0 && errno != EPERM)
        return false;
    const std::int64_t start = startTimeOf(process.pid);
    return process.startTime == 0 || start == 0 || start == process.startTime;
}

} // namespace vc::sim
