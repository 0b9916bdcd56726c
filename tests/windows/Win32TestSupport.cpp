// What the Windows tests share: the program's folder, the stand-in service's path, the state of a
// service, and waits with a limit.
#include "tests/windows/Win32TestSupport.h"

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Handles.h"

#include <chrono>
#include <thread>
#include <vector>

namespace vc::win32::testing {

std::u16string programFolder() {
    // GetModuleFileNameW returns the buffer size when it has to truncate, so n < size means the
    // whole path fit; otherwise the buffer doubles, 260, 520, 1040 and so on, until it does.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            std::wstring full(path.data(), n);
            // Adding 1 to the last backslash's position keeps the backslash, so C:\t\x.exe gives
            // C:\t\; a path with no backslash gives npos + 1, which is 0, and so an empty folder.
            return fromWide(full.substr(0, full.find_last_of(L'\\') + 1));
        }
        path.resize(path.size() * 2);
    }
}

std::u16string standinPath() {
    return programFolder() + u"vc_standin.exe";
}

// Every failure (no manager, no service, no status) maps to 0, which no SERVICE_* state uses, so
// callers can compare the result with a real state.
std::uint32_t serviceState(const std::u16string& name) {
    const UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return 0;
    const UniqueScHandle service(
        ::OpenServiceW(manager.get(), toWide(name).c_str(), SERVICE_QUERY_STATUS));
    SERVICE_STATUS status{};
    if (!service || !::QueryServiceStatus(service.get(), &status))
        return 0;
    return status.dwCurrentState;
}

bool serviceExists(const std::u16string& name) {
    const UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    const UniqueScHandle service(
        ::OpenServiceW(manager.get(), toWide(name).c_str(), SERVICE_QUERY_STATUS));
    return static_cast<bool>(service);
}

// done() is tested before the deadline, so it runs at least once even with a timeout of 0, and
// once more after the last 20 ms sleep.
bool pollUntil(const std::function<bool()>& done, std::uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitForState(const std::u16string& name, std::uint32_t state, std::uint32_t timeoutMs) {
    return pollUntil([&] { return serviceState(name) == state; }, timeoutMs);
}

bool removeServiceAndWait(const std::u16string& name) {
    {
        // The handles live in this block so that they close before the wait; the manager removes a
        // deleted service only once every handle to it is closed.
        const UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        const UniqueScHandle service(
            ::OpenServiceW(manager.get(), toWide(name).c_str(), SERVICE_ALL_ACCESS));
        // A service that does not exist counts as already removed; any other open failure, such as
        // denied access, gives false.
        if (!service)
            return ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
        // A stand-in still starting takes no stop: let it reach running first.
        pollUntil([&] { return serviceState(name) != SERVICE_START_PENDING; }, 15000);
        // The stop and delete results are ignored: a service that is already stopped refuses the
        // stop, and the poll below is what decides the answer.
        SERVICE_STATUS status{};
        ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        ::DeleteService(service.get());
    }
    return pollUntil([&] { return !serviceExists(name); }, 15000);
}

ServiceCleanup::ServiceCleanup(std::u16string name) : name_(std::move(name)) {}

// The result is dropped because a destructor has no way to report it.
ServiceCleanup::~ServiceCleanup() {
    removeServiceAndWait(name_);
}

} // namespace vc::win32::testing
