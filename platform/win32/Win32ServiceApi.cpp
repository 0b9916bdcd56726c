// The ServiceApi port on the real service manager and registry (advapi32, ANSI calls).
#include "platform/win32/Win32ServiceApi.h"

#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

#include <vector>

namespace vc::win32 {

namespace {

// An optional text as the W calls take it: no value is a null pointer, an empty text is "".
class OptionalWide {
public:
    // Keeps the converted copy, so the pointer from get() stays valid only while this object
    // lives. It must outlive the call it is passed to.
    explicit OptionalWide(const std::optional<std::u16string>& text) {
        if (text)
            text_ = toWide(*text);
    }
    const wchar_t* get() const { return text_ ? text_->c_str() : nullptr; }

private:
    std::optional<std::wstring> text_;
};

// Handles cross the port as integers. Going through ULONG_PTR keeps the pointer's value unchanged,
// and null maps to 0.
SC_HANDLE toScHandle(Handle handle) {
    return reinterpret_cast<SC_HANDLE>(static_cast<ULONG_PTR>(handle));
}

Handle fromScHandle(SC_HANDLE handle) {
    return static_cast<Handle>(reinterpret_cast<ULONG_PTR>(handle));
}

// The predefined roots (HKEY_LOCAL_MACHINE is 0x80000002) are 32-bit values that Windows
// sign-extends to pointer width; every other key is the system's handle value as it is.
HKEY toHkey(RegKey key) {
    // Only values whose top 32 bits are zero and whose bit 31 is set are treated as roots. For
    // example, 0x80000002 becomes the LONG -2147483646, which is sign-extended to
    // 0xFFFFFFFF80000002 on a 64-bit build. Any other value is passed as it is.
    if ((key >> 32) == 0 && (key & 0x80000000u) != 0)
        return reinterpret_cast<HKEY>(
            static_cast<LONG_PTR>(static_cast<LONG>(static_cast<std::uint32_t>(key))));
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(key));
}

RegKey fromHkey(HKEY key) {
    const auto value = reinterpret_cast<LONG_PTR>(key);
    // This is the inverse of toHkey. A negative value no lower than INT32_MIN goes back to its low
    // 32 bits, so a root comes back as 0x80000002. Any other key is returned as its unsigned
    // pointer value.
    if (value < 0 && value >= static_cast<LONG_PTR>(static_cast<LONG>(0x80000000u)))
        return static_cast<std::uint32_t>(value);
    return static_cast<RegKey>(static_cast<ULONG_PTR>(value));
}

void copyStatus(const SERVICE_STATUS& from, ServiceStatus& to) {
    to.serviceType = from.dwServiceType;
    to.currentState = from.dwCurrentState;
    to.controlsAccepted = from.dwControlsAccepted;
    to.win32ExitCode = from.dwWin32ExitCode;
    to.serviceSpecificExitCode = from.dwServiceSpecificExitCode;
    to.checkPoint = from.dwCheckPoint;
    to.waitHint = from.dwWaitHint;
}

SERVICE_STATUS toSystemStatus(const ServiceStatus& from) {
    SERVICE_STATUS to{};
    to.dwServiceType = from.serviceType;
    to.dwCurrentState = from.currentState;
    to.dwControlsAccepted = from.controlsAccepted;
    to.dwWin32ExitCode = from.win32ExitCode;
    to.dwServiceSpecificExitCode = from.serviceSpecificExitCode;
    to.dwCheckPoint = from.checkPoint;
    to.dwWaitHint = from.waitHint;
    return to;
}

// GetLastError is read first, before anything else can change it. On success the error is reported
// as 0 whatever the thread's last error holds.
CallResult callResult(BOOL ok) {
    const DWORD error = ::GetLastError();
    return ok ? CallResult{true, 0} : CallResult{false, static_cast<std::uint32_t>(error)};
}

// A null handle reports Handle 0 together with the error; a real handle reports error 0.
HandleResult handleResult(SC_HANDLE handle) {
    const DWORD error = ::GetLastError();
    return handle ? HandleResult{fromScHandle(handle), 0}
                  : HandleResult{0, static_cast<std::uint32_t>(error)};
}

} // namespace

HandleResult Win32ServiceApi::OpenSCManager(const std::optional<std::u16string>& machineName,
                                            const std::optional<std::u16string>& databaseName,
                                            std::uint32_t desiredAccess) {
    const OptionalWide machine(machineName);
    const OptionalWide database(databaseName);
    return handleResult(::OpenSCManagerW(machine.get(), database.get(), desiredAccess));
}

HandleResult Win32ServiceApi::OpenService(Handle manager, const std::u16string& serviceName,
                                          std::uint32_t desiredAccess) {
    const std::wstring name = toWide(serviceName);
    return handleResult(::OpenServiceW(toScHandle(manager), name.c_str(), desiredAccess));
}

// The caller's status goes in as the system structure's starting contents. It is copied back
// whether or not the call succeeded.
CallResult Win32ServiceApi::QueryServiceStatus(Handle service, ServiceStatus& status) {
    SERVICE_STATUS system = toSystemStatus(status);
    const CallResult result = callResult(::QueryServiceStatus(toScHandle(service), &system));
    copyStatus(system, status);
    return result;
}

CallResult Win32ServiceApi::QueryServiceConfig(Handle service, std::span<std::byte> buffer,
                                               std::uint32_t& bytesNeeded) {
    // The caller's buffer and size go to the system as they are, even when the size is below
    // the wide record's own (it then fails with 122 and says how much it needs).
    DWORD needed = bytesNeeded;
    // The buffer's size comes from the span, and bytesNeeded goes in and out. It is written back
    // even on failure, so the caller can retry with that many bytes.
    const BOOL ok = ::QueryServiceConfigW(toScHandle(service),
                                          reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data()),
                                          static_cast<DWORD>(buffer.size()), &needed);
    const CallResult result = callResult(ok);
    bytesNeeded = needed;
    return result;
}

// Pointers are taken only after texts is complete, so adding more strings cannot move any string
// whose pointer was already taken. An empty list passes a count of 0 with a null array.
CallResult Win32ServiceApi::StartService(Handle service, std::span<const std::u16string> args) {
    std::vector<std::wstring> texts;
    texts.reserve(args.size());
    for (const std::u16string& arg : args)
        texts.push_back(toWide(arg));
    std::vector<const wchar_t*> vector;
    vector.reserve(texts.size());
    for (const std::wstring& text : texts)
        vector.push_back(text.c_str());
    return callResult(::StartServiceW(toScHandle(service), static_cast<DWORD>(vector.size()),
                                      vector.empty() ? nullptr : vector.data()));
}

// Like QueryServiceStatus, the status goes both ways and is copied back on failure too.
CallResult Win32ServiceApi::ControlService(Handle service, std::uint32_t control,
                                           ServiceStatus& status) {
    SERVICE_STATUS system = toSystemStatus(status);
    const CallResult result = callResult(::ControlService(toScHandle(service), control, &system));
    copyStatus(system, status);
    return result;
}

CallResult Win32ServiceApi::DeleteService(Handle service) {
    return callResult(::DeleteService(toScHandle(service)));
}

HandleResult Win32ServiceApi::CreateService(const CreateServiceArgs& args) {
    const std::wstring serviceName = toWide(args.serviceName);
    const OptionalWide displayName(args.displayName);
    const std::wstring binaryPathName = toWide(args.binaryPathName);
    const OptionalWide loadOrderGroup(args.loadOrderGroup);
    // The dependency list is double-zero terminated: the text's own zero plus one more.
    std::optional<std::wstring> dependencies;
    // With no dependencies, CreateServiceW gets a null list. Example: "A\0B" becomes "A\0B\0" plus
    // c_str's own zero, ending in two zeros.
    if (args.dependencies)
        dependencies = toWide(*args.dependencies) + L'\0';
    const OptionalWide serviceStartName(args.serviceStartName);
    const OptionalWide password(args.password);

    // The tag is passed only when the caller asked for one. It is written back after the call,
    // even on failure.
    DWORD tag = args.tagId ? *args.tagId : 0;
    const SC_HANDLE handle = ::CreateServiceW(
        toScHandle(args.manager), serviceName.c_str(), displayName.get(), args.desiredAccess,
        args.serviceType, args.startType, args.errorControl, binaryPathName.c_str(),
        loadOrderGroup.get(), args.tagId ? &tag : nullptr,
        dependencies ? dependencies->c_str() : nullptr, serviceStartName.get(), password.get());
    const HandleResult result = handleResult(handle);
    if (args.tagId)
        *args.tagId = tag;
    return result;
}

CallResult Win32ServiceApi::CloseServiceHandle(Handle handle) {
    return callResult(::CloseServiceHandle(toScHandle(handle)));
}

std::int32_t Win32ServiceApi::RegOpenKeyEx(RegKey root, const std::u16string& subKey,
                                           std::uint32_t options, std::uint32_t desiredAccess,
                                           RegKey& result) {
    const std::wstring path = toWide(subKey);
    // The caller's result is also the starting value of the key.
    HKEY key = toHkey(result);
    const LSTATUS status =
        ::RegOpenKeyExW(toHkey(root), path.c_str(), options, desiredAccess, &key);
    result = fromHkey(key);
    return static_cast<std::int32_t>(status);
}

std::int32_t Win32ServiceApi::RegCreateKeyEx(RegKey root, const std::u16string& subKey,
                                             std::uint32_t reserved,
                                             const std::optional<std::u16string>& keyClass,
                                             std::uint32_t options, std::uint32_t desiredAccess,
                                             const SecurityAttributes* securityAttributes,
                                             RegKey& result, std::uint32_t* disposition) {
    const std::wstring path = toWide(subKey);
    // RegCreateKeyExW takes a writable class pointer but does not write through it.
    std::optional<std::wstring> className;
    if (keyClass)
        className = toWide(*keyClass);
    // The structure is only filled, and only passed, when the caller gave attributes; otherwise
    // the call gets null.
    SECURITY_ATTRIBUTES attributes{};
    if (securityAttributes) {
        // The caller's length is the structure's size where it was written; here it is ours.
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = nullptr; // the port never carries a descriptor
        attributes.bInheritHandle = securityAttributes->inheritHandle ? TRUE : FALSE;
    }
    HKEY key = toHkey(result);
    // The disposition goes in and out the same way as the tag in CreateService.
    DWORD created = disposition ? *disposition : 0;
    const LSTATUS status = ::RegCreateKeyExW(
        toHkey(root), path.c_str(), reserved, className ? className->data() : nullptr, options,
        desiredAccess, securityAttributes ? &attributes : nullptr, &key,
        disposition ? &created : nullptr);
    result = fromHkey(key);
    if (disposition)
        *disposition = created;
    return static_cast<std::int32_t>(status);
}

std::int32_t Win32ServiceApi::RegSetValueEx(RegKey key,
                                            const std::optional<std::u16string>& valueName,
                                            std::uint32_t reserved, std::uint32_t type,
                                            const std::u16string& data) {
    const OptionalWide name(valueName);
    const std::wstring text = toWide(data);
    // Example: "abc" is 3 wide characters plus the zero, so 4 × 2 = 8 bytes.
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)); // with its zero
    const LSTATUS status = ::RegSetValueExW(toHkey(key), name.get(), reserved, type,
                                            reinterpret_cast<const BYTE*>(text.c_str()), size);
    return static_cast<std::int32_t>(status);
}

// A failed attribute query reports its own error. A folder reports ERROR_ACCESS_DENIED.
FileLengthResult Win32ServiceApi::FileLength(const std::u16string& path) {
    const std::wstring widePath = toWide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &data))
        return {std::nullopt, static_cast<std::uint32_t>(::GetLastError())};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return {std::nullopt, ERROR_ACCESS_DENIED}; // a folder has no length of its own
    // The two 32-bit halves are joined: high 1 and low 5 give 4294967301 bytes.
    return {(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, 0};
}

} // namespace vc::win32
