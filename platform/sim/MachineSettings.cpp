// The machine's own settings and faults as vcsim reads and sets them, an empty machine, and the
// services as vcsim lists them.
#include "platform/sim/MachineCache.h"
#include "platform/sim/MachineCall.h"
#include "platform/sim/MachineFile.h"

namespace vc::sim {

std::optional<MachineSettings> SimMachine::settings() {
    // An empty Call; if the machine file fails, this gives none with the reason in
    // lastStoreError().
    return call<std::optional<MachineSettings>>({}, [&] { return cached().settings; });
}

std::string SimMachine::codePage() {
    const auto s = settings();
    // Falls back to the default code page when the settings cannot be read.
    return s ? s->codePage : MachineSettings{}.codePage;
}

bool SimMachine::setFault(std::string_view name, std::uint32_t code) {
    // Unknown call names and a zero code are refused before any transaction. A fault's code
    // becomes the failing call's result, and zero is not an error.
    if (!knownCallName(name) || code == 0)
        return false;
    return call<bool>({.access = Access::Write}, [&] {
        writeFault(*db_, name, code);
        return true;
    });
}

bool SimMachine::clearFaults() {
    return call<bool>({.access = Access::Write}, [&] {
        deleteFaults(*db_);
        return true;
    });
}

bool SimMachine::setHang(Hang hang) {
    return call<bool>({.access = Access::Write}, [&] {
        writeHang(*db_, hang);
        return true;
    });
}

bool SimMachine::setRefuseStart(std::optional<std::uint32_t> code) {
    // None clears the refusal; an explicit 0 is refused because 0 is what stores none.
    if (code && *code == 0)
        return false;
    return call<bool>({.access = Access::Write}, [&] {
        writeRefuseStart(*db_, code);
        return true;
    });
}

bool SimMachine::setTiming(Timing timing) {
    // Negative durations are refused without touching the file.
    if (timing.startPendingMs < 0 || timing.stopPendingMs < 0)
        return false;
    return call<bool>({.access = Access::Write}, [&] {
        writeTiming(*db_, timing);
        return true;
    });
}

bool SimMachine::setCodePage(std::string_view name) {
    if (name.empty())
        return false;
    return call<bool>({.access = Access::Write}, [&] {
        writeCodePage(*db_, name);
        return true;
    });
}

bool SimMachine::reset() {
    const bool emptied = call<bool>({.access = Access::Write}, [&] {
        emptyMachine(*db_);
        return true;
    });
    // Handles and service locks are let go only once the emptied file is committed; a failed reset
    // keeps them.
    if (emptied) {
        // Every handle stood for something that is gone.
        handles_.clear();
        releaseAllServices();
    }
    return emptied;
}

std::optional<std::vector<ServiceInfo>> SimMachine::services() {
    // collectFirst removes vanished services before the list is built from the cache.
    return call<std::optional<std::vector<ServiceInfo>>>({.collectFirst = true}, [&] {
        std::vector<ServiceInfo> list;
        for (const ServiceRecord& service : cached().services)
            list.push_back(infoOf(service));
        return list;
    });
}

std::optional<ServiceInfo> SimMachine::service(std::u16string_view name) {
    using Result = std::optional<ServiceInfo>;
    return call<Result>({.collectFirst = true}, [&]() -> Result {
        const ServiceRecord* stored = cached().find(name);
        return stored ? Result(infoOf(*stored)) : std::nullopt;
    });
}

} // namespace vc::sim
