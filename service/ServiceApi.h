// The port through which the service modules reach the service manager, the registry and the
// file-length query. Each call mirrors the Win32 call it stands for, one to one, and hands back
// its result together with the error code the system reported right after it: there is no
// hidden thread-local "last error". Texts are Unicode here; the adapter converts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vc {

// An opaque handle as the system gives it; 0 is "no handle" (NULL).
using Handle = std::uint64_t;
using RegKey = std::uint64_t;

inline constexpr RegKey kHkeyLocalMachine = 0x80000002u;

// Win32 error codes the system and its simulation speak.
namespace err {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kInvalidHandle = 6;
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kInsufficientBuffer = 122;
inline constexpr std::uint32_t kInvalidName = 123;
inline constexpr std::uint32_t kServiceRequestTimeout = 1053;
inline constexpr std::uint32_t kServiceAlreadyRunning = 1056;
inline constexpr std::uint32_t kServiceDisabled = 1058;
inline constexpr std::uint32_t kServiceDoesNotExist = 1060;
inline constexpr std::uint32_t kServiceCannotAcceptCtrl = 1061;
inline constexpr std::uint32_t kServiceNotActive = 1062;
inline constexpr std::uint32_t kServiceMarkedForDelete = 1072;
inline constexpr std::uint32_t kServiceExists = 1073;
} // namespace err

// Access rights, service types, start types and states as Windows numbers them.
namespace scm {
inline constexpr std::uint32_t kManagerConnect = 0x0001;
inline constexpr std::uint32_t kManagerCreateService = 0x0002;
inline constexpr std::uint32_t kManagerEnumerateService = 0x0004;
inline constexpr std::uint32_t kManagerLock = 0x0008;
inline constexpr std::uint32_t kManagerQueryLockStatus = 0x0010;
inline constexpr std::uint32_t kManagerModifyBootConfig = 0x0020;
inline constexpr std::uint32_t kManagerAllAccess = 0xF003F;

inline constexpr std::uint32_t kServiceQueryConfig = 0x0001;
inline constexpr std::uint32_t kServiceChangeConfig = 0x0002;
inline constexpr std::uint32_t kServiceQueryStatus = 0x0004;
inline constexpr std::uint32_t kServiceEnumerateDependents = 0x0008;
inline constexpr std::uint32_t kServiceStart = 0x0010;
inline constexpr std::uint32_t kServiceStop = 0x0020;
inline constexpr std::uint32_t kServicePauseContinue = 0x0040;
inline constexpr std::uint32_t kServiceInterrogate = 0x0080;
inline constexpr std::uint32_t kServiceUserDefinedControl = 0x0100;
inline constexpr std::uint32_t kDelete = 0x10000;
inline constexpr std::uint32_t kReadControl = 0x20000;
inline constexpr std::uint32_t kServiceAllAccess = 0xF01FF;

inline constexpr std::uint32_t kKernelDriver = 0x1;
inline constexpr std::uint32_t kFileSystemDriver = 0x2;
inline constexpr std::uint32_t kWin32OwnProcess = 0x10;
inline constexpr std::uint32_t kWin32ShareProcess = 0x20;
inline constexpr std::uint32_t kInteractiveProcess = 0x100;

inline constexpr std::uint32_t kAutoStart = 2;
inline constexpr std::uint32_t kDemandStart = 3;
inline constexpr std::uint32_t kDisabled = 4;

inline constexpr std::uint32_t kErrorIgnore = 0;
inline constexpr std::uint32_t kErrorCritical = 3;

inline constexpr std::uint32_t kControlStop = 1;
inline constexpr std::uint32_t kControlPause = 2;
inline constexpr std::uint32_t kControlContinue = 3;
inline constexpr std::uint32_t kControlInterrogate = 4;
// The range of control codes a service defines for itself.
inline constexpr std::uint32_t kFirstUserControl = 128;
inline constexpr std::uint32_t kLastUserControl = 255;

inline constexpr std::uint32_t kAcceptStop = 0x1;

inline constexpr std::uint32_t kStopped = 1;
inline constexpr std::uint32_t kStartPending = 2;
inline constexpr std::uint32_t kStopPending = 3;
inline constexpr std::uint32_t kRunning = 4;
inline constexpr std::uint32_t kContinuePending = 5;
inline constexpr std::uint32_t kPausePending = 6;
inline constexpr std::uint32_t kPaused = 7;

// The fixed part of QUERY_SERVICE_CONFIGA on a 32-bit ANSI system; buffers are sized in it.
inline constexpr std::uint32_t kQueryConfigRecordSize = 36;
} // namespace scm

namespace reg {
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kOptionNonVolatile = 0;
inline constexpr std::uint32_t kSz = 1;
inline constexpr std::uint32_t kExpandSz = 2;
inline constexpr std::uint32_t kDword = 4;
inline constexpr std::uint32_t kMultiSz = 7;
inline constexpr std::uint32_t kCreatedNewKey = 1;
inline constexpr std::uint32_t kOpenedExistingKey = 2;
} // namespace reg

// SERVICE_STATUS: seven 32-bit fields, the current state second.
struct ServiceStatus {
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
};

// SECURITY_ATTRIBUTES as the caller fills it in; no descriptor is ever passed.
struct SecurityAttributes {
    std::uint32_t length = 0;
    bool hasSecurityDescriptor = false;
    bool inheritHandle = false;
};

// The arguments of CreateService, in the call's own order.
struct CreateServiceArgs {
    Handle manager = 0;
    std::u16string serviceName;
    std::optional<std::u16string> displayName;
    std::uint32_t desiredAccess = 0;
    std::uint32_t serviceType = 0;
    std::uint32_t startType = 0;
    std::uint32_t errorControl = 0;
    std::u16string binaryPathName;
    std::optional<std::u16string> loadOrderGroup;
    std::uint32_t* tagId = nullptr; // in: ignored by the manager; out: the tag it gave
    std::optional<std::u16string> dependencies;
    std::optional<std::u16string> serviceStartName;
    std::optional<std::u16string> password;
};

// A call that gives back a handle: 0 with the error code, or a handle (error then 0).
struct HandleResult {
    Handle handle = 0;
    std::uint32_t error = 0;
};

// A call that gives back a BOOL: ok false with the error code, or ok true (error then 0).
struct CallResult {
    bool ok = false;
    std::uint32_t error = 0;
};

// GetFileAttributesEx-style length query: a length, or the error code.
struct FileLengthResult {
    std::optional<std::uint64_t> length;
    std::uint32_t error = 0;
};

class ServiceApi {
public:
    virtual ~ServiceApi() = default;

    // --- Service Control Manager ---
    virtual HandleResult OpenSCManager(const std::optional<std::u16string>& machineName,
                                       const std::optional<std::u16string>& databaseName,
                                       std::uint32_t desiredAccess) = 0;
    virtual HandleResult OpenService(Handle manager, const std::u16string& serviceName,
                                     std::uint32_t desiredAccess) = 0;
    virtual CallResult QueryServiceStatus(Handle service, ServiceStatus& status) = 0;
    // buffer.size() is the buffer size handed to the system; bytesNeeded is always written.
    virtual CallResult QueryServiceConfig(Handle service, std::span<std::byte> buffer,
                                          std::uint32_t& bytesNeeded) = 0;
    // An empty argument list is passed as count 0 and no vector.
    virtual CallResult StartService(Handle service, std::span<const std::u16string> args) = 0;
    virtual CallResult ControlService(Handle service, std::uint32_t control,
                                      ServiceStatus& status) = 0;
    virtual CallResult DeleteService(Handle service) = 0;
    virtual HandleResult CreateService(const CreateServiceArgs& args) = 0;
    virtual CallResult CloseServiceHandle(Handle handle) = 0;

    // --- Registry (each returns the LSTATUS code, 0 on success) ---
    virtual std::int32_t RegOpenKeyEx(RegKey root, const std::u16string& subKey,
                                      std::uint32_t options, std::uint32_t desiredAccess,
                                      RegKey& result) = 0;
    virtual std::int32_t RegCreateKeyEx(RegKey root, const std::u16string& subKey,
                                        std::uint32_t reserved,
                                        const std::optional<std::u16string>& keyClass,
                                        std::uint32_t options, std::uint32_t desiredAccess,
                                        const SecurityAttributes* securityAttributes,
                                        RegKey& result, std::uint32_t* disposition) = 0;
    // REG_SZ data is handed over as text; the adapter stores it with its terminating zero.
    virtual std::int32_t RegSetValueEx(RegKey key, const std::optional<std::u16string>& valueName,
                                       std::uint32_t reserved, std::uint32_t type,
                                       const std::u16string& data) = 0;

    // --- File system ---
    virtual FileLengthResult FileLength(const std::u16string& path) = 0;
};

} // namespace vc
