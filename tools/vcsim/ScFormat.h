// Output laid out as Windows' sc and reg print it.
#pragma once

#include "platform/sim/SimMachine.h"
#include "service/ServiceApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vc::vcsim {

std::string stateName(std::uint32_t state);

// "SERVICE_NAME: ..." and the status lines; sc start adds PID and FLAGS.
std::string formatStatus(std::u16string_view name, const ServiceStatus& status, bool withPid);
// "[SC] QueryServiceConfig SUCCESS" and the configuration lines.
std::string formatConfig(const sim::ServiceInfo& info);
// "[SC] CALL FAILED CODE:", a blank line, the system's message, a blank line.
std::string formatFailure(std::string_view call, std::uint32_t code);
// reg query's listing of a key, or of one value when valueName is given (none if it is absent).
std::optional<std::string> formatKey(const sim::RegistryKeyListing& key,
                                     const std::optional<std::u16string>& valueName);

} // namespace vc::vcsim
