// ServiceApi on the real Windows service manager, registry and file system (advapi32, kernel32).
// Every call passes the caller's arguments through unchanged (names, access rights, buffer sizes)
// and reports GetLastError() taken right after it; registry calls return their LSTATUS.
// Handles are the system's own SC_HANDLE and HKEY values; the caller owns and closes them.
#pragma once

#include "service/ServiceApi.h"

namespace vc::win32 {

class Win32ServiceApi final : public ServiceApi {
public:
    HandleResult OpenSCManager(const std::optional<std::u16string>& machineName,
                               const std::optional<std::u16string>& databaseName,
                               std::uint32_t desiredAccess) override;
    HandleResult OpenService(Handle manager, const std::u16string& serviceName,
                             std::uint32_t desiredAccess) override;
    CallResult QueryServiceStatus(Handle service, ServiceStatus& status) override;
    CallResult QueryServiceConfig(Handle service, std::span<std::byte> buffer,
                                  std::uint32_t& bytesNeeded) override;
    CallResult StartService(Handle service, std::span<const std::u16string> args) override;
    CallResult ControlService(Handle service, std::uint32_t control,
                              ServiceStatus& status) override;
    CallResult DeleteService(Handle service) override;
    HandleResult CreateService(const CreateServiceArgs& args) override;
    CallResult CloseServiceHandle(Handle handle) override;

    std::int32_t RegOpenKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t options,
                              std::uint32_t desiredAccess, RegKey& result) override;
    std::int32_t RegCreateKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t reserved,
                                const std::optional<std::u16string>& keyClass,
                                std::uint32_t options, std::uint32_t desiredAccess,
                                const SecurityAttributes* securityAttributes, RegKey& result,
                                std::uint32_t* disposition) override;
    std::int32_t RegSetValueEx(RegKey key, const std::optional<std::u16string>& valueName,
                               std::uint32_t reserved, std::uint32_t type,
                               const std::u16string& data) override;

    FileLengthResult FileLength(const std::u16string& path) override;
};

} // namespace vc::win32
