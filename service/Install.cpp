// Creating the service and writing its description, through the ServiceApi port.
#include "service/Install.h"

namespace vc {

// For example, C:\Program Files\vc.exe becomes "C:\Program Files\vc.exe", while C:\vc\vc.exe and a
// path that is already quoted come back unchanged.
std::u16string quoteProgramPath(const std::u16string& path) {
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing quote.
    const bool quoted = path.size() >= 2 && path.front() == u'"' && path.back() == u'"';
    if (quoted || path.find(u' ') == std::u16string::npos)
        return path;
    return u"\"" + path + u"\"";
}

bool Install::InstallVoiceService(const std::u16string& programPath,
                                  const std::u16string& serviceName,
                                  const std::u16string& displayName, bool interactive,
                                  bool autoStart, const std::optional<std::u16string>& machineName,
                                  const std::optional<std::u16string>& accountName,
                                  const std::optional<std::u16string>& accountPassword) {
    // An interactive install gives 0x10 | 0x100 = 0x110; otherwise the type is 0x10 alone.
    const std::uint32_t serviceType =
        interactive ? (scm::kWin32OwnProcess | scm::kInteractiveProcess) : scm::kWin32OwnProcess;
    const std::uint32_t startType = autoStart ? scm::kAutoStart : scm::kDemandStart;

    const HandleResult manager =
        api_.OpenSCManager(machineName, std::nullopt, scm::kManagerCreateService);
    // When the manager cannot be opened, the function returns before the description is written.
    if (manager.handle == 0)
        return false;

    // The manager writes the tag it assigned into tag, which is not read afterwards.
    std::uint32_t tag = 1;
    CreateServiceArgs args;
    args.manager = manager.handle;
    args.serviceName = serviceName;
    args.displayName = displayName;
    args.desiredAccess = scm::kServiceAllAccess;
    args.serviceType = serviceType;
    args.startType = startType;
    args.errorControl = scm::kErrorIgnore;
    args.binaryPathName = quoteProgramPath(programPath);
    args.loadOrderGroup = u"1";
    args.tagId = &tag;
    args.serviceStartName = accountName;
    args.password = accountPassword;
    const HandleResult service = api_.CreateService(args);
    const bool created = service.handle != 0;

    // A service handle is closed only when one was returned; the manager handle is always closed
    // once it has been opened.
    if (created)
        api_.CloseServiceHandle(service.handle);
    api_.CloseServiceHandle(manager.handle);

    // The key path and the description are the fixed constants, not values derived from
    // serviceName, so they are the same whatever name was installed.
    WriteServiceDescription(kServiceDescription, kServiceKeyPath);
    return created;
}

void Install::WriteServiceDescription(const std::u16string& description,
                                      const std::u16string& keyPath) {
    LastRegResult =
        api_.RegOpenKeyEx(kHkeyLocalMachine, keyPath, 0, reg::kKeyAllAccess, RegKeyHandle);
    // Only "not found" leads to creating the key. Any other open error skips the create, and the
    // value is then set on RegKeyHandle as it stands. Each step overwrites LastRegResult, so only
    // the set's status remains, and descriptions longer than 255 code units are cut.
    if (LastRegResult == static_cast<std::int32_t>(err::kFileNotFound)) {
        const SecurityAttributes attributes{12, false, true};
        std::uint32_t disposition = 0;
        LastRegResult = api_.RegCreateKeyEx(kHkeyLocalMachine, keyPath, 0, std::nullopt,
                                            reg::kOptionNonVolatile, reg::kKeyAllAccess,
                                            &attributes, RegKeyHandle, &disposition);
    }
    // The key stays open for the rest of the process, as every earlier one does.
    LastRegResult = api_.RegSetValueEx(RegKeyHandle, std::u16string(u"Description"), 0, reg::kSz,
                                       description.substr(0, 255));
}

} // namespace vc
