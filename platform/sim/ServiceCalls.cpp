// The service manager's calls: opening the manager and a service, a service's status and
// configuration, start, control, delete, create and close.
#include "platform/Text.h"
#include "platform/sim/Host.h"
#include "platform/sim/MachineCache.h"
#include "platform/sim/MachineCall.h"
#include "platform/sim/MachineFile.h"
#include "platform/sim/RegistryTable.h"

#include <algorithm>
#include <cstring>

namespace vc::sim {

namespace {

// Returned by OpenSCManager when a machine other than this one is named.
constexpr std::uint32_t kRpcServerUnavailable = 1722;
// Returned by OpenSCManager for any database name but ServicesActive.
constexpr std::uint32_t kDatabaseDoesNotExist = 1065;

// The fixed part of QUERY_SERVICE_CONFIGA on a 32-bit system, its strings' pointers last.
struct QueryServiceConfigRecord {
    // Each string pointer takes four bytes, as on a 32-bit system, which makes the record nine
    // 32-bit fields.
    std::uint32_t serviceType;
    std::uint32_t startType;
    std::uint32_t errorControl;
    std::uint32_t binaryPathName;
    std::uint32_t loadOrderGroup;
    std::uint32_t tagId;
    std::uint32_t dependencies;
    std::uint32_t serviceStartName;
    std::uint32_t displayName;
};
// Adding a field or widening one breaks the build here rather than the copy in QueryServiceConfig.
static_assert(sizeof(QueryServiceConfigRecord) == scm::kQueryConfigRecordSize);

// The right a control needs of the handle it is sent through; none for a code that is no
// control.
std::optional<std::uint32_t> rightForControl(std::uint32_t control) {
    // Each standard control maps to the one right it needs; pause and continue share a right.
    switch (control) {
    case scm::kControlStop:
        return scm::kServiceStop;
    case scm::kControlPause:
    case scm::kControlContinue:
        return scm::kServicePauseContinue;
    case scm::kControlInterrogate:
        return scm::kServiceInterrogate;
    default:
        break;
    }
    // Any code in the user range, bounds included, needs the user-defined control right. A code
    // outside every case gives none, and ControlService refuses it before it looks at the handle.
    if (control >= scm::kFirstUserControl && control <= scm::kLastUserControl)
        return scm::kServiceUserDefinedControl;
    return std::nullopt;
}

// The account a new service runs as: the one named, or the system for a program's service.
std::u16string accountFor(const CreateServiceArgs& args) {
    // A name that is present but empty counts as none.
    if (args.serviceStartName && !args.serviceStartName->empty())
        return *args.serviceStartName;
    // The interactive bit is dropped before the type is compared, so an interactive own-process
    // service still counts as a program. A driver gets an empty account.
    const std::uint32_t type = args.serviceType & ~scm::kInteractiveProcess;
    const bool program = type == scm::kWin32OwnProcess || type == scm::kWin32ShareProcess;
    return program ? u"LocalSystem" : u"";
}

// CreateService's checks of its arguments, as Windows makes them.
bool acceptedForCreate(const CreateServiceArgs& args, std::u16string_view account) {
    const std::uint32_t type = args.serviceType & ~scm::kInteractiveProcess;
    const bool interactive = (args.serviceType & scm::kInteractiveProcess) != 0;
    const bool program = type == scm::kWin32OwnProcess || type == scm::kWin32ShareProcess;
    const bool driver = type == scm::kKernelDriver || type == scm::kFileSystemDriver;
    const bool hasGroup = args.loadOrderGroup && !args.loadOrderGroup->empty();
    // For example, a type that is neither a program nor a driver is refused outright.
    if (!program && !driver)
        return false;
    // An interactive service must be a program running as LocalSystem, with the account compared
    // without regard to case.
    if (interactive && (!program || !equalsIgnoreCase(account, u"LocalSystem")))
        return false;
    // Only drivers start at boot or with the system.
    if (args.startType > scm::kDisabled || (args.startType < scm::kAutoStart && !driver))
        return false;
    // The start-type test above refuses, for example, an own-process service set to start at boot,
    // since it is no driver. Here an error control above critical, or an empty program path, is
    // refused as well.
    if (args.errorControl > scm::kErrorCritical || args.binaryPathName.empty())
        return false;
    // A tag may be asked for only with a non-empty load order group, which CreateService then
    // passes to nextTag.
    return !args.tagId || hasGroup;
}

// The service CreateService stores: stopped, never started, its display name its name unless
// given, its dependencies without trailing zeros.
ServiceRecord newService(const CreateServiceArgs& args, std::u16string account,
                         std::int64_t nowMs) {
    ServiceRecord service;
    service.name = args.serviceName;
    ServiceConfig& config = service.config;
    config.serviceType = args.serviceType;
    config.startType = args.startType;
    config.errorControl = args.errorControl;
    config.binaryPath = args.binaryPathName;
    config.loadOrderGroup = args.loadOrderGroup;
    if (args.dependencies) {
        // Trailing zeros are trimmed: A, zero, B, zero, zero becomes A, zero, B. A list made only
        // of zeros leaves dependencies unset.
        std::u16string deps = *args.dependencies;
        while (!deps.empty() && deps.back() == u'\0')
            deps.pop_back();
        if (!deps.empty())
            config.dependencies = deps;
    }
    config.startName = std::move(account);
    config.displayName =
        args.displayName && !args.displayName->empty() ? *args.displayName : args.serviceName;
    // Stopped from now on, with no pending length.
    service.run = {scm::kStopped, nowMs, 0};
    service.exitCode = kServiceNeverStarted;
    return service;
}

} // namespace

std::uint32_t SimMachine::stateNow(const ServiceRecord& service) {
    // The stored run holds a state, when it was entered and a pending length. The state reported
    // is worked out from these against the clock and any current hang, not read as stored.
    return effectiveState(service.run, clock_.nowMs(), currentHang());
}

ServiceInfo SimMachine::infoOf(const ServiceRecord& service) {
    return {service.name, service.config, stateNow(service), service.exitCode,
            service.markedForDelete};
}

HandleResult SimMachine::OpenSCManager(const std::optional<std::u16string>& machineName,
                                       const std::optional<std::u16string>& databaseName,
                                       std::uint32_t desiredAccess) {
    return call<HandleResult>({.fault = "OpenSCManager"}, [&]() -> HandleResult {
        // A machine name that is given must be this machine; an absent name means this one.
        if (machineName && !isThisMachine(*machineName))
            return {0, kRpcServerUnavailable};
        // The database name is compared without regard to case.
        if (databaseName && !equalsIgnoreCase(*databaseName, u"ServicesActive"))
            return {0, kDatabaseDoesNotExist};
        // A manager handle stands for no row, so its id is 0.
        return {addHandle({HandleKind::Manager, mapManagerAccess(desiredAccess), 0}), 0};
    });
}

HandleResult SimMachine::OpenService(Handle manager, const std::u16string& serviceName,
                                     std::uint32_t desiredAccess) {
    const Call how{.fault = "OpenService", .collectFirst = true};
    return call<HandleResult>(how, [&]() -> HandleResult {
        // The manager handle only has to exist; none of its rights is checked here.
        if (!findHandle(manager, HandleKind::Manager))
            return {0, err::kInvalidHandle};
        if (!validServiceName(serviceName))
            return {0, err::kInvalidName};
        const ServiceRecord* found = cached().find(serviceName);
        // An id found in the cache is confirmed by the loop below before any handle is given.
        std::optional<std::int64_t> id = found ? std::optional(found->id) : std::nullopt;
        // Held first, then looked up again: had another instance removed it meanwhile, the
        // second look sees that, since a remover lets go only once the removal is stored. A
        // service this instance holds already, or one nobody else can see, cannot go.
        while (id) {
            // When this instance already holds the service, or there are no locks, no other
            // instance can have removed it, so the cached id is trusted without a second look.
            const bool mayHaveGone = locks_ && !holds_.contains(*id);
            holdService(*id);
            std::optional<std::int64_t> now = id;
            try {
                if (mayHaveGone)
                    now = lookUpService(serviceName);
            } catch (const DbFailure&) {
                releaseService(*id);
                throw;
            }
            // Still the same id: the hold keeps the service, and the new handle takes that hold
            // over.
            if (now == id)
                return {addHandle({HandleKind::Service, mapServiceAccess(desiredAccess), *id}), 0};
            // Gone, or made again under a new id: the hold is let go, and the loop tries the new
            // id or ends when there is none.
            releaseService(*id);
            id = now;
        }
        return {0, err::kServiceDoesNotExist};
    });
}

CallResult SimMachine::QueryServiceStatus(Handle service, ServiceStatus& status) {
    return call<CallResult>({.fault = "QueryServiceStatus"}, [&]() -> CallResult {
        const auto found = serviceFor(service, scm::kServiceQueryStatus);
        if (!found.service)
            return {false, found.error};
        status = statusOf(*found.service, stateNow(*found.service));
        return {true, 0};
    });
}

CallResult SimMachine::QueryServiceConfig(Handle service, std::span<std::byte> buffer,
                                          std::uint32_t& bytesNeeded) {
    return call<CallResult>({.fault = "QueryServiceConfig"}, [&]() -> CallResult {
        const auto found = serviceFor(service, scm::kServiceQueryConfig);
        if (!found.service)
            return {false, found.error};
        const ServiceConfig& config = found.service->config;
        // Set before the size check, so a caller whose buffer is too small learns how much to ask
        // for.
        bytesNeeded = queryConfigSize(config);
        if (buffer.size() < bytesNeeded)
            return {false, err::kInsufficientBuffer};
        // Callers never read the record; the fixed part is filled for a debugger's sake.
        const QueryServiceConfigRecord record{
            config.serviceType, config.startType, config.errorControl, 0, 0, config.tag, 0, 0, 0};
        // The whole buffer is zeroed first, so the string pointers and every byte past the fixed
        // part read as zero.
        std::fill(buffer.begin(), buffer.end(), std::byte{0});
        std::memcpy(buffer.data(), &record, sizeof record);
        return {true, 0};
    });
}

CallResult SimMachine::StartService(Handle service, std::span<const std::u16string>) {
    const Call how{.fault = "StartService", .access = Access::Write};
    return call<CallResult>(how, [&]() -> CallResult {
        const auto found = serviceFor(service, scm::kServiceStart);
        if (!found.service)
            return {false, found.error};
        const ServiceRecord& stored = *found.service;
        // The checks run in this order, so a disabled service that is marked for delete reports
        // marked for delete.
        if (stored.markedForDelete)
            return {false, err::kServiceMarkedForDelete};
        if (stored.config.startType == scm::kDisabled)
            return {false, err::kServiceDisabled};
        // Start pending and stop pending both count as not stopped, so a start during either is
        // refused as already running.
        if (stateNow(stored) != scm::kStopped)
            return {false, err::kServiceAlreadyRunning};
        // The program is looked for on this machine's own file system.
        if (!findProgram(stored.config.binaryPath, regularFileExists))
            return {false, err::kFileNotFound};
        const MachineSettings& settings = cached().settings;
        // A refusal set in the machine's settings is returned as the error only after every other
        // check has passed.
        if (settings.refuseStart)
            return {false, *settings.refuseStart};
        // Only the run is stored: the service enters start pending now, for the length the
        // settings give.
        writeRun(*db_, stored.id,
                 {scm::kStartPending, clock_.nowMs(), settings.timing.startPendingMs}, 0);
        return {true, 0};
    });
}

CallResult SimMachine::ControlService(Handle service, std::uint32_t control,
                                      ServiceStatus& status) {
    // Worked out outside the transaction; an unknown code is still refused inside it, before the
    // handle is looked at.
    const auto right = rightForControl(control);
    const Call how{.fault = "ControlService", .access = Access::Write};
    return call<CallResult>(how, [&]() -> CallResult {
        if (!right)
            return {false, err::kInvalidParameter};
        const auto found = serviceFor(service, *right);
        if (!found.service)
            return {false, found.error};
        const ServiceRecord& stored = *found.service;
        std::uint32_t state = stateNow(stored);
        const bool pending = state == scm::kStartPending || state == scm::kStopPending;
        std::uint32_t error = 0;
        // Stop on a running service passes every test, writes stop pending and reports success.
        // Interrogate or a user control on a running service succeeds and writes nothing. Pause on
        // a running service fails with kInvalidServiceControl.
        if (state == scm::kStopped)
            error = err::kServiceNotActive;
        else if (pending && control != scm::kControlInterrogate)
            error = err::kServiceCannotAcceptCtrl;
        else if (control == scm::kControlPause || control == scm::kControlContinue)
            error = kInvalidServiceControl; // the service accepts no pause
        else if (control == scm::kControlStop) {
            const std::int64_t stopMs = cached().settings.timing.stopPendingMs;
            writeRun(*db_, stored.id, {scm::kStopPending, clock_.nowMs(), stopMs}, 0);
            state = scm::kStopPending;
        }
        // The status is filled in on failure too, with the state as it stands.
        status = statusOf(stored, state);
        return {error == 0, error};
    });
}

CallResult SimMachine::DeleteService(Handle service) {
    const Call how{.fault = "DeleteService", .access = Access::Write};
    return call<CallResult>(how, [&]() -> CallResult {
        const auto found = serviceFor(service, scm::kDelete);
        if (!found.service)
            return {false, found.error};
        // A second delete fails. The mark is all this call stores; the service goes later, in
        // collectVanished, once it has stopped and nothing holds it.
        if (found.service->markedForDelete)
            return {false, err::kServiceMarkedForDelete};
        markForDelete(*db_, found.service->id);
        return {true, 0};
    });
}

HandleResult SimMachine::CreateService(const CreateServiceArgs& args) {
    const Call how{.fault = "CreateService", .access = Access::Write, .collectFirst = true};
    return call<HandleResult>(how, [&](Transaction& txn) -> HandleResult {
        // The checks run handle, then right, then name, then arguments, so a bad handle is
        // reported ahead of a bad name.
        const HandleEntry* manager = findHandle(args.manager, HandleKind::Manager);
        if (!manager)
            return {0, err::kInvalidHandle};
        if ((manager->access & scm::kManagerCreateService) == 0)
            return {0, err::kAccessDenied};
        if (!validServiceName(args.serviceName))
            return {0, err::kInvalidName};
        std::u16string account = accountFor(args);
        if (!acceptedForCreate(args, account))
            return {0, err::kInvalidParameter};

        ServiceRecord service = newService(args, std::move(account), clock_.nowMs());
        // The name and display name are checked against the services already stored; a clash with
        // one marked for delete is reported as such rather than as an existing service.
        switch (nameUse(*db_, service.name, service.config.displayName)) {
        case NameUse::Taken:
            return {0, err::kServiceExists};
        case NameUse::TakenMarkedForDelete:
            return {0, err::kServiceMarkedForDelete};
        case NameUse::Clashes:
            return {0, kDuplicateServiceName};
        case NameUse::Free:
            break;
        }
        // acceptedForCreate allowed a tag only together with a group, so the group is present
        // here.
        if (args.tagId)
            service.config.tag = nextTag(*db_, *args.loadOrderGroup);
        service.id = insertService(*db_, service);

        // The manager writes the service's key afresh; values left there earlier are gone.
        const std::int64_t key = createServiceKey(*db_, service.name);
        deleteValues(*db_, key);
        writeServiceValues(*db_, key, service.config);

        // Held before it is stored, so that no other instance can remove it before this handle
        // has it.
        holdService(service.id);
        try {
            // If the commit throws, the hold taken above is let go and the failure passes on, so
            // no hold outlives a service that was never stored.
            txn.commit();
        } catch (const DbFailure&) {
            releaseService(service.id);
            throw;
        }
        // The tag reaches the caller only after the commit has succeeded.
        if (args.tagId)
            *args.tagId = service.config.tag;
        return {addHandle({HandleKind::Service, mapServiceAccess(args.desiredAccess), service.id}),
                0};
    });
}

CallResult SimMachine::CloseServiceHandle(Handle handle) {
    return call<CallResult>({.access = Access::None}, [&]() -> CallResult {
        // Every kind of handle but a key handle closes here.
        const auto found = handles_.find(handle);
        if (found == handles_.end() || found->second.kind == HandleKind::Key)
            return {false, err::kInvalidHandle};
        // Copied before erasing, since erasing frees the map's entry.
        const HandleEntry entry = found->second;
        handles_.erase(found);
        // A manager handle holds no service, so closing one looks for nothing to remove.
        if (entry.kind == HandleKind::Service) {
            releaseService(entry.id);
            try {
                // Dropping this instance's last hold may free a service marked for delete, so its
                // removal is tried now.
                collectVanished();
            } catch (const DbFailure& failure) {
                // The handle is closed all the same; the next look at the machine removes the
                // service, should this have been its last handle.
                lastStoreError_ = failure.message;
            }
        }
        return {true, 0};
    });
}

} // namespace vc::sim
