// The service manager's rules that don't depend on storage: what it keeps of a service, how a
// pending state ends, its status, how access rights map, a config's size, which names are valid.
#pragma once

#include "service/ServiceApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vc::sim {

// A service that never leaves a pending state, machine-wide, while set.
enum class Hang { None, Start, Stop };

// How long the pending states last, in milliseconds.
struct Timing {
    std::int64_t startPendingMs = 1500;
    std::int64_t stopPendingMs = 1000;
};

// What is stored about a service's run: the state entered last, when, and for how long a
// pending state lasts. The state seen at any time is computed from it, never stored by a timer.
struct RunRecord {
    std::uint32_t state = scm::kStopped;
    std::int64_t sinceMs = 0;
    std::int64_t pendingMs = 0;
};

std::uint32_t effectiveState(const RunRecord& run, std::int64_t nowMs, Hang hang);

// Generic rights (GENERIC_READ etc.) and MAXIMUM_ALLOWED turned into specific rights.
std::uint32_t mapServiceAccess(std::uint32_t desired);
std::uint32_t mapManagerAccess(std::uint32_t desired);
std::uint32_t mapKeyAccess(std::uint32_t desired);

// The configuration the manager keeps; texts as the caller gave them.
struct ServiceConfig {
    std::uint32_t serviceType = scm::kWin32OwnProcess;
    std::uint32_t startType = scm::kDemandStart;
    std::uint32_t errorControl = scm::kErrorIgnore;
    std::u16string binaryPath;
    std::optional<std::u16string> loadOrderGroup;
    std::uint32_t tag = 0;
    std::optional<std::u16string> dependencies; // items separated by zero characters
    std::u16string startName;
    std::u16string displayName;
};

// Everything the manager keeps about a service. Its state at a given time is worked out from
// its run (effectiveState), never stored by a timer.
struct ServiceRecord {
    std::int64_t id = 0; // its row in the machine file
    std::u16string name;
    ServiceConfig config;
    RunRecord run;
    std::uint32_t exitCode = 0; // the exit code of its last run
    bool markedForDelete = false;
};

// SERVICE_STATUS of a service of the given type in the given state.
ServiceStatus statusOf(const ServiceRecord& service, std::uint32_t state);

// Bytes a QUERY_SERVICE_CONFIGA needs on a 32-bit ANSI system: the 36-byte record, then every
// string with its terminating zero (dependencies as a double-zero-terminated list), one byte per
// character as in a single-byte code page.
std::uint32_t queryConfigSize(const ServiceConfig& config);

// Names a service can have: 1 to 256 characters, no slash or backslash.
bool validServiceName(std::u16string_view name);

// The names of the service-manager and registry calls that can be made to fail.
bool knownCallName(std::string_view call);
inline constexpr std::string_view kCallNames[] = {
    "OpenSCManager", "OpenService",    "QueryServiceStatus", "QueryServiceConfig",
    "StartService",  "ControlService", "DeleteService",      "CreateService",
    "RegOpenKeyEx",  "RegCreateKeyEx", "RegSetValueEx",      "FileLength"};

// The program a service's binary path names, the way CreateProcess reads a command line:
// a quoted path up to its closing quote, else each space-separated prefix, shortest first.
// Calls exists() on the candidates and gives the first that exists.
template <typename Exists>
std::optional<std::u16string> findProgram(std::u16string_view commandLine, Exists exists) {
    if (!commandLine.empty() && commandLine.front() == u'"') {
        const auto close = commandLine.find(u'"', 1);
        std::u16string path(commandLine.substr(
            1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
        if (exists(path))
            return path;
        return std::nullopt;
    }
    std::size_t from = 0;
    while (true) {
        const auto space = commandLine.find(u' ', from);
        std::u16string path(commandLine.substr(0, space));
        if (!path.empty() && exists(path))
            return path;
        if (space == std::u16string_view::npos)
            return std::nullopt;
        from = space + 1;
    }
}

} // namespace vc::sim
