// Creates the service and records its description in the registry.
#pragma once

#include "service/ServiceApi.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vc {

inline constexpr char16_t kServiceDescription[] = u"Parlavo Voice Chat Server";
inline constexpr char16_t kServiceKeyPath[] = u"SYSTEM\\CurrentControlSet\\Services\\ParlavoVC";

class Install {
public:
    explicit Install(ServiceApi& api) : api_(api) {}

    // True when the manager gave back a handle for the new service. The description is written
    // whether or not the creation succeeded, unless the manager could not be opened at all.
    bool InstallVoiceService(const std::u16string& programPath, const std::u16string& serviceName,
                             const std::u16string& displayName, bool interactive, bool autoStart,
                             const std::optional<std::u16string>& machineName,
                             const std::optional<std::u16string>& accountName,
                             const std::optional<std::u16string>& accountPassword);

    void WriteServiceDescription(const std::u16string& description, const std::u16string& keyPath);

    // Module variables, kept for the whole process.
    RegKey RegKeyHandle = 0;
    std::int32_t LastRegResult = 0;

private:
    ServiceApi& api_;
};

// The program path as the service manager must get it: wrapped in double quotes when it holds a
// space and is not quoted already, so that no shorter path can be run in its place.
std::u16string quoteProgramPath(const std::u16string& path);

} // namespace vc
