// The service manager's rules that do not depend on storage: pending states, access rights,
// config sizes, valid names.
#include "platform/sim/ServiceRules.h"

#include <algorithm>

namespace vc::sim {

namespace {
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kGenericExecute = 0x20000000u;
constexpr std::uint32_t kGenericAll = 0x10000000u;
constexpr std::uint32_t kMaximumAllowed = 0x02000000u;
// MAXIMUM_ALLOWED counts as generic here, so it is removed from the request and never appears in a
// mapped result.
constexpr std::uint32_t kGenericBits =
    kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed;

// The specific rights that GENERIC_READ, GENERIC_WRITE, GENERIC_EXECUTE and GENERIC_ALL each stand
// for, in that field order.
struct Mapping {
    std::uint32_t read, write, execute, all;
};

std::uint32_t mapAccess(std::uint32_t desired, const Mapping& m) {
    // Specific bits pass through unchanged and generic bits are dropped. For example, desired
    // 0x80000004 gives 0x4 plus the read mapping.
    std::uint32_t granted = desired & ~kGenericBits;
    if (desired & kGenericRead)
        granted |= m.read;
    if (desired & kGenericWrite)
        granted |= m.write;
    if (desired & kGenericExecute)
        granted |= m.execute;
    // MAXIMUM_ALLOWED grants the same rights as GENERIC_ALL.
    if (desired & (kGenericAll | kMaximumAllowed))
        granted |= m.all;
    return granted;
}
} // namespace

std::uint32_t effectiveState(const RunRecord& run, std::int64_t nowMs, Hang hang) {
    // The test uses >=, so a pending state ends exactly when pendingMs have passed. With sinceMs
    // 1000 and pendingMs 1500, the service is still pending at 2499 and done at 2500.
    const bool elapsed = nowMs - run.sinceMs >= run.pendingMs;
    // A hang blocks only its own transition. Every state other than the two pending ones is
    // returned as stored.
    if (run.state == scm::kStartPending && hang != Hang::Start && elapsed)
        return scm::kRunning;
    if (run.state == scm::kStopPending && hang != Hang::Stop && elapsed)
        return scm::kStopped;
    return run.state;
}

ServiceStatus statusOf(const ServiceRecord& service, std::uint32_t state) {
    // A pending state tells its waiter to look again at the first check point within 2 s.
    constexpr std::uint32_t kPendingCheckPoint = 1;
    constexpr std::uint32_t kPendingWaitHintMs = 2000;
    ServiceStatus status;
    status.serviceType = service.config.serviceType;
    status.currentState = state;
    // Only a running service accepts a stop, and the stored exit code is reported only once it has
    // stopped.
    status.controlsAccepted = state == scm::kRunning ? scm::kAcceptStop : 0;
    status.win32ExitCode = state == scm::kStopped ? service.exitCode : 0;
    if (state == scm::kStartPending || state == scm::kStopPending) {
        status.checkPoint = kPendingCheckPoint;
        status.waitHint = kPendingWaitHintMs;
    }
    return status;
}

std::uint32_t mapServiceAccess(std::uint32_t desired) {
    using namespace scm;
    // The braces follow Mapping's field order: read, write, execute, all.
    return mapAccess(desired, {kReadControl | kServiceQueryConfig | kServiceQueryStatus |
                                   kServiceInterrogate | kServiceEnumerateDependents,
                               kReadControl | kServiceChangeConfig,
                               kReadControl | kServiceStart | kServiceStop | kServicePauseContinue |
                                   kServiceUserDefinedControl,
                               kServiceAllAccess});
}

// kManagerConnect is added outside the mapping, so even a desired access of 0 yields it.
std::uint32_t mapManagerAccess(std::uint32_t desired) {
    using namespace scm;
    // Every open of the manager may connect to it.
    return kManagerConnect |
           mapAccess(desired, {kReadControl | kManagerEnumerateService | kManagerQueryLockStatus,
                               kReadControl | kManagerCreateService | kManagerModifyBootConfig,
                               kReadControl | kManagerConnect | kManagerLock, kManagerAllAccess});
}

std::uint32_t mapKeyAccess(std::uint32_t desired) {
    // KEY_EXECUTE is KEY_READ.
    return mapAccess(desired, {reg::kKeyRead, reg::kKeyWrite, reg::kKeyRead, reg::kKeyAllAccess});
}

std::uint32_t queryConfigSize(const ServiceConfig& config) {
    // Adds one for the terminating zero, then narrows to 32 bits.
    const auto withZero = [](std::size_t length) { return static_cast<std::uint32_t>(length + 1); };
    std::uint32_t size = scm::kQueryConfigRecordSize;
    size += withZero(config.binaryPath.size());
    size += withZero(config.loadOrderGroup ? config.loadOrderGroup->size() : 0);
    // A list of zero-terminated items and one more zero; an empty list is two zeros.
    std::u16string deps = config.dependencies.value_or(u"");
    // Trailing zeros are stripped, so u"a\0b" and u"a\0b\0\0" both count as 3 characters, plus 1
    // terminator, plus 1 list end, giving 5.
    while (!deps.empty() && deps.back() == u'\0')
        deps.pop_back();
    // A missing list, an empty one or one of zeros only all count 2.
    size += deps.empty() ? 2 : withZero(deps.size()) + 1;
    size += withZero(config.startName.size());
    size += withZero(config.displayName.size());
    return size;
}

bool validServiceName(std::u16string_view name) {
    // The 256 limit counts UTF-16 code units.
    return !name.empty() && name.size() <= 256 &&
           name.find_first_of(u"/\\") == std::u16string_view::npos;
}

bool knownCallName(std::string_view call) {
    // A linear, case-sensitive exact match against kCallNames.
    return std::find(std::begin(kCallNames), std::end(kCallNames), call) != std::end(kCallNames);
}

} // namespace vc::sim
