// What the service-manager conformance cases need from the machine they run on. The cases are
// written once against ServiceApi; each target (the simulated machine here, Windows or Wine's
// real service manager in a cross build) supplies one of these through makeTarget().
#pragma once

#include "service/ServiceApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vc::conformance {

class ConformanceTarget {
public:
    virtual ~ConformanceTarget() = default;

    // A service manager and registry to act on; the same object for the whole case.
    virtual ServiceApi& api() = 0;
    // A service name no other case (and nothing else on the machine) uses.
    virtual std::u16string uniqueServiceName() = 0;
    // A program file that exists and, when started as a service, starts and stops promptly.
    virtual std::u16string existingProgram() = 0;
    // A full path that names no file.
    virtual std::u16string missingProgram() = 0;
    // Lets the given time pass: virtual time on the simulation, real time elsewhere.
    virtual void letTimePass(std::int64_t ms) = 0;
    // The longest a pending state may last before a case gives up waiting for it to end.
    virtual std::int64_t pendingBoundMs() const = 0;
    // Removes whatever the case left behind (services it created, stopped and deleted).
    virtual void cleanUp() = 0;
    // Why this target is known to differ from Windows in the named behaviour, or empty when it
    // does not: such cases are skipped with that reason. The behaviours asked about so far:
    // "manager-handle-as-service", "stop-while-start-pending", "config-size-per-character",
    // "tag-without-group", "start-marked-for-delete", "error-control-range"; marking another
    // case takes one VC_UNLESS_DIFFERS line in it.
    virtual std::string knownDifference(std::string_view behaviour) const = 0;
};

// One per target program.
std::unique_ptr<ConformanceTarget> makeTarget();

} // namespace vc::conformance
