// Helpers for the tests that run on Windows or under Wine against the real service manager.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vc::win32::testing {

// The folder of the running test program, ending in "\".
std::u16string programFolder();
// The stand-in service program, built next to the test programs.
std::u16string standinPath();

// The service's current state; 0 when it cannot be read (missing, or no access).
std::uint32_t serviceState(const std::u16string& name);
bool serviceExists(const std::u16string& name);

// Polls every 20 ms until done() holds or timeoutMs passes; true when it held.
bool pollUntil(const std::function<bool()>& done, std::uint32_t timeoutMs);
bool waitForState(const std::u16string& name, std::uint32_t state, std::uint32_t timeoutMs);

// Stops and deletes the service if it exists and waits until the manager has let it go, so that
// the next test can create it afresh. True when it is gone.
bool removeServiceAndWait(const std::u16string& name);

// Removes the named service when the test ends, however it ends.
class ServiceCleanup {
public:
    explicit ServiceCleanup(std::u16string name);
    ~ServiceCleanup();
    ServiceCleanup(const ServiceCleanup&) = delete;
    ServiceCleanup& operator=(const ServiceCleanup&) = delete;

private:
    std::u16string name_;
};

} // namespace vc::win32::testing
