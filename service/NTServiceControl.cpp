// The operations on the one service: its state, installed or not, start, stop, remove, and the
// file-present probe.
#include "service/NTServiceControl.h"

#include <array>
#include <vector>

namespace vc {

namespace {

// A failed open as the operations report it: the error, never 0, since callers read 0 as success.
std::int32_t failure(std::uint32_t error) {
    return error == 0 ? static_cast<std::int32_t>(err::kInvalidHandle)
                      : static_cast<std::int32_t>(error);
}

// Opens the manager and the service with the given access, runs the request on the service
// handle, and closes the service handle before the manager handle on every path. A failed open
// yields onOpenFailure(error).
template <typename Request, typename OnOpenFailure>
std::int32_t withService(ServiceApi& api, std::uint32_t access, Request request,
                         OnOpenFailure onOpenFailure) {
    const HandleResult manager =
        api.OpenSCManager(std::nullopt, std::nullopt, scm::kManagerConnect);
    if (manager.handle == 0)
        return onOpenFailure(manager.error);
    const HandleResult service = api.OpenService(manager.handle, kServiceName, access);
    if (service.handle == 0) {
        api.CloseServiceHandle(manager.handle);
        return onOpenFailure(service.error);
    }
    const std::int32_t result = request(service.handle);
    api.CloseServiceHandle(service.handle);
    api.CloseServiceHandle(manager.handle);
    return result;
}

std::int32_t errorOf(const CallResult& call) {
    return call.ok ? 0 : failure(call.error);
}

} // namespace

std::int32_t NTServiceControl::ReadServiceState() {
    return withService(
        api_, scm::kServiceQueryStatus,
        [&](Handle service) {
            ServiceStatus status{};
            if (!api_.QueryServiceStatus(service, status).ok)
                return 0;
            return static_cast<std::int32_t>(status.currentState);
        },
        [](std::uint32_t) { return 0; });
}

std::int32_t NTServiceControl::CheckServiceInstalled() {
    return withService(
        api_, scm::kServiceQueryConfig,
        [&](Handle service) {
            constexpr std::uint32_t unit = scm::kQueryConfigRecordSize;
            std::vector<std::byte> buffer(unit);
            std::uint32_t needed = 0;
            const CallResult first = api_.QueryServiceConfig(service, buffer, needed);
            if (first.ok)
                return 0;
            if (first.error != err::kInsufficientBuffer)
                return failure(first.error);
            // Whole records, always more than the bytes needed.
            buffer.assign((needed / unit + 1) * unit, std::byte{0});
            return errorOf(api_.QueryServiceConfig(service, buffer, needed));
        },
        failure);
}

std::int32_t NTServiceControl::StartVoiceService() {
    return withService(
        api_, scm::kServiceStart,
        [&](Handle service) {
            const CallResult start = api_.StartService(service, {});
            if (!start.ok)
                StartFailed = true;
            return errorOf(start);
        },
        failure);
}

std::int32_t NTServiceControl::StopVoiceService() {
    return withService(
        api_, scm::kServiceStop,
        [&](Handle service) {
            ServiceStatus status{};
            return errorOf(api_.ControlService(service, scm::kControlStop, status));
        },
        failure);
}

std::int32_t NTServiceControl::RemoveVoiceService() {
    return withService(
        api_, scm::kServiceAllAccess,
        [&](Handle service) {
            ServiceStatus status{};
            api_.ControlService(service, scm::kControlStop, status); // a refusal doesn't matter
            return errorOf(api_.DeleteService(service));
        },
        failure);
}

bool NTServiceControl::FilePresent(const std::u16string& path) {
    return api_.FileLength(path).length.has_value();
}

} // namespace vc
