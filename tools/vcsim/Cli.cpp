// vcsim's command line: the sc, reg and machine verbs, parsed and run on the machine file.
#include "Cli.h"

#include "ErrorText.h"
#include "ScFormat.h"
#include "platform/Text.h"
#include "platform/posix/IconvCodePage.h"
#include "platform/sim/SimMachine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <sys/stat.h>

namespace vc::vcsim {

namespace {

using sim::SimMachine;
using Action = std::function<int(SimMachine&, std::ostream&, std::ostream&)>;

// A command line that was understood: what to do, and on which machine file.
struct Parsed {
    // Left empty when the line was not understood; run checks for that before it opens the machine
    // file, so a wrong command line changes nothing.
    Action action;
    std::string error; // set when the command line is wrong
};

Parsed wrong(std::string message) {
    return {nullptr, std::move(message)};
}

// Both bytes go through unsigned char before tolower, so bytes above 127 are never passed to it as
// negative values, which tolower does not accept.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A Windows error code: decimal or 0x-hex, 1 to 4294967295.
std::optional<std::uint32_t> parseCode(const std::string& text) {
    // strtoull would accept a leading minus and wrap the value, so "-1" is refused here before it
    // could turn into 4294967295.
    if (text.empty() || text[0] == '-')
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    // Base 0 reads "0x" as hex and a leading 0 as octal, so "0x424" gives 1060 and "010" gives 8;
    // the *end check refuses trailing text such as "5ms".
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Digits only and at most nine of them, so the value lies in 0 to 999999999 and strtoll cannot
// overflow; "1000000000" is refused by its length.
std::optional<std::int64_t> parseMs(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

// A store failure gets the same exit status as a machine file that cannot be opened, not the
// status sc's refusals get.
int storeFailure(SimMachine& machine, std::ostream& err) {
    err << "vcsim: the machine's database failed: " << machine.lastStoreError() << "\n";
    return kExitNoMachine;
}

// --- sc ---

// Opens the manager and the service as sc does, printing sc's failure when either is refused.
struct OpenedService {
    Handle manager = 0;
    Handle service = 0;
};

// When the service open is refused, the manager handle is closed here, so a caller that gets a
// value closes both with closeBoth and a caller that gets nothing closes nothing; openCall is only
// the name printed with the failure.
std::optional<OpenedService> openService(SimMachine& m, const std::u16string& name,
                                         std::uint32_t access, std::string_view openCall,
                                         std::ostream& out) {
    const HandleResult manager = m.OpenSCManager(std::nullopt, std::nullopt, scm::kManagerConnect);
    if (manager.handle == 0) {
        out << formatFailure("OpenSCManager", manager.error);
        return std::nullopt;
    }
    const HandleResult service = m.OpenService(manager.handle, name, access);
    if (service.handle == 0) {
        out << formatFailure(openCall, service.error);
        m.CloseServiceHandle(manager.handle);
        return std::nullopt;
    }
    return OpenedService{manager.handle, service.handle};
}

void closeBoth(SimMachine& m, const OpenedService& opened) {
    m.CloseServiceHandle(opened.service);
    m.CloseServiceHandle(opened.manager);
}

// The status is read before the handles close and printed after, so both handles are released on
// each path.
int scQuery(SimMachine& m, const std::u16string& name, std::ostream& out) {
    const auto opened =
        openService(m, name, scm::kServiceQueryStatus, "EnumQueryServicesStatus:OpenService", out);
    if (!opened)
        return kExitRefused;
    ServiceStatus status{};
    const CallResult read = m.QueryServiceStatus(opened->service, status);
    closeBoth(m, *opened);
    if (!read.ok) {
        out << formatFailure("QueryServiceStatus", read.error);
        return kExitRefused;
    }
    out << formatStatus(name, status, false) << "\n";
    return kExitOk;
}

// Queries each service in the listed order and stops at the first refusal, keeping the lines
// already printed; an empty machine prints nothing and succeeds.
int scQueryAll(SimMachine& m, std::ostream& out, std::ostream& err) {
    const auto services = m.services();
    if (!services)
        return storeFailure(m, err);
    for (const auto& info : *services) {
        if (scQuery(m, info.name, out) != kExitOk)
            return kExitRefused;
    }
    return kExitOk;
}

int scQc(SimMachine& m, const std::u16string& name, std::ostream& out, std::ostream& err) {
    const auto opened = openService(m, name, scm::kServiceQueryConfig, "OpenService", out);
    if (!opened)
        return kExitRefused;
    // Ask the manager as sc does, so that an injected fault shows; then print what it keeps.
    std::vector<std::byte> buffer(8192);
    std::uint32_t needed = 0;
    const CallResult read = m.QueryServiceConfig(opened->service, buffer, needed);
    // The record is read by name while the service is still open; a record that is missing after a
    // successful open counts as a store failure, not as sc's refusal.
    const auto info = m.service(name);
    closeBoth(m, *opened);
    if (!read.ok) {
        out << formatFailure("QueryServiceConfig", read.error);
        return kExitRefused;
    }
    if (!info)
        return storeFailure(m, err);
    out << formatConfig(*info) << "\n";
    return kExitOk;
}

int scStart(SimMachine& m, const std::u16string& name, const std::vector<std::u16string>& args,
            std::ostream& out) {
    const auto opened =
        openService(m, name, scm::kServiceStart | scm::kServiceQueryStatus, "OpenService", out);
    if (!opened)
        return kExitRefused;
    const CallResult start = m.StartService(opened->service, args);
    ServiceStatus status{};
    // The status is queried only after a successful start, so the state printed is the one the
    // machine reports just after StartService.
    if (start.ok)
        m.QueryServiceStatus(opened->service, status);
    closeBoth(m, *opened);
    if (!start.ok) {
        out << formatFailure("StartService", start.error);
        return kExitRefused;
    }
    out << formatStatus(name, status, true) << "\n";
    return kExitOk;
}

int scStop(SimMachine& m, const std::u16string& name, std::ostream& out) {
    const auto opened = openService(m, name, scm::kServiceStop, "OpenService", out);
    if (!opened)
        return kExitRefused;
    ServiceStatus status{};
    // What is printed is the status ControlService filled in, not a fresh query.
    const CallResult stop = m.ControlService(opened->service, scm::kControlStop, status);
    closeBoth(m, *opened);
    if (!stop.ok) {
        out << formatFailure("ControlService", stop.error);
        return kExitRefused;
    }
    out << formatStatus(name, status, false) << "\n";
    return kExitOk;
}

int scDelete(SimMachine& m, const std::u16string& name, std::ostream& out) {
    const auto opened = openService(m, name, scm::kDelete, "OpenService", out);
    if (!opened)
        return kExitRefused;
    const CallResult removed = m.DeleteService(opened->service);
    closeBoth(m, *opened);
    if (!removed.ok) {
        out << formatFailure("DeleteService", removed.error);
        return kExitRefused;
    }
    out << "[SC] DeleteService SUCCESS\n";
    return kExitOk;
}

// args is taken by value so that the manager handle can be filled in; the created service's handle
// closes at once, because only success or the error is printed.
int scCreate(SimMachine& m, CreateServiceArgs args, std::ostream& out) {
    const HandleResult manager =
        m.OpenSCManager(std::nullopt, std::nullopt, scm::kManagerCreateService);
    if (manager.handle == 0) {
        out << formatFailure("OpenSCManager", manager.error);
        return kExitRefused;
    }
    args.manager = manager.handle;
    const HandleResult created = m.CreateService(args);
    if (created.handle != 0)
        m.CloseServiceHandle(created.handle);
    m.CloseServiceHandle(manager.handle);
    if (created.handle == 0) {
        out << formatFailure("CreateService", created.error);
        return kExitRefused;
    }
    out << "[SC] CreateService SUCCESS\n";
    return kExitOk;
}

// The description is the service key's "Description" value, as ChangeServiceConfig2 keeps it.
int scDescription(SimMachine& m, const std::u16string& name, const std::u16string& text,
                  std::ostream& out) {
    // Opening with change-config access checks existence and rights the way sc would; the value is
    // then written under the service name the machine keeps, info->name, rather than the name as
    // typed.
    const auto opened = openService(m, name, scm::kServiceChangeConfig, "OpenService", out);
    if (!opened)
        return kExitRefused;
    const auto info = m.service(name);
    closeBoth(m, *opened);
    RegKey key = 0;
    std::int32_t result = 0;
    // A missing record is given the does-not-exist code so that it prints like any other refusal.
    if (!info) {
        result = static_cast<std::int32_t>(err::kServiceDoesNotExist);
    } else {
        result =
            m.RegOpenKeyEx(kHkeyLocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\" + info->name,
                           0, reg::kKeyAllAccess, key);
        // The registry calls return 0 or an error code, and that code is printed through the same
        // failure format as a service call.
        if (result == 0)
            result = m.RegSetValueEx(key, std::u16string(u"Description"), 0, reg::kSz, text);
    }
    if (result != 0) {
        out << formatFailure("ChangeServiceConfig2", static_cast<std::uint32_t>(result));
        return kExitRefused;
    }
    out << "[SC] ChangeServiceConfig2 SUCCESS\n";
    return kExitOk;
}

// a[0] is "sc", a[1] "create" and a[2] the name; the options then come in pairs from a[3] on,
// because sc takes "binPath=" and its value as two separate words.
Parsed parseScCreate(const std::vector<std::string>& a) {
    if (a.size() < 3)
        return wrong("sc create needs a service name and binPath= PATH");
    CreateServiceArgs args;
    args.serviceName = fromUtf8(a[2]);
    args.desiredAccess = scm::kServiceAllAccess;
    args.serviceType = scm::kWin32OwnProcess;
    args.startType = scm::kDemandStart;
    args.errorControl = 1; // SERVICE_ERROR_NORMAL, sc's default
    bool havePath = false;
    for (std::size_t i = 3; i < a.size(); i += 2) {
        const std::string& option = a[i];
        // A word that does not end in '=' is either an option glued to its value, like
        // binPath=C:\x.exe, which gets a hint showing the split form, or no option at all.
        if (option.empty() || option.back() != '=') {
            const auto eq = option.find('=');
            if (eq != std::string::npos)
                return wrong("sc wants a space after '=': write \"" + option.substr(0, eq + 1) +
                             " " + option.substr(eq + 1) + "\"");
            return wrong("sc create: expected an option such as binPath= but got \"" + option +
                         "\"");
        }
        if (i + 1 >= a.size())
            return wrong("sc create: " + option + " needs a value after it");
        const std::string& value = a[i + 1];
        if (iequals(option, "binPath=")) {
            args.binaryPathName = fromUtf8(value);
            // An empty binPath= value counts as no path, and a later binPath= replaces an earlier
            // one, so only the last one decides.
            havePath = !value.empty();
        } else if (iequals(option, "DisplayName=")) {
            args.displayName = fromUtf8(value);
        } else if (iequals(option, "start=")) {
            if (iequals(value, "auto"))
                args.startType = scm::kAutoStart;
            else if (iequals(value, "demand"))
                args.startType = scm::kDemandStart;
            else if (iequals(value, "disabled"))
                args.startType = scm::kDisabled;
            else
                return wrong("sc create: start= takes auto, demand or disabled, not \"" + value +
                             "\"");
        } else {
            return wrong("sc create: unknown option \"" + option +
                         "\" (known: binPath=, DisplayName=, start=)");
        }
    }
    if (!havePath)
        return wrong("sc create needs binPath= PATH");
    // args is copied into the action, so it outlives this function and is still there when run
    // calls the action.
    return {
        [args](SimMachine& m, std::ostream& out, std::ostream&) { return scCreate(m, args, out); },
        {}};
}

Parsed parseSc(const std::vector<std::string>& a) {
    if (a.size() < 2)
        return wrong("sc needs a command: query, qc, create, start, stop, delete, description");
    const std::string& verb = a[1];
    // Returns an error text when the word count is outside minArgs to maxArgs, else nothing; with
    // a maximum of 3, "sc stop A B" names the unexpected "B", which is a[3].
    const auto named = [&](std::size_t minArgs, std::size_t maxArgs) -> std::optional<std::string> {
        if (a.size() < minArgs)
            return "sc " + verb + " needs a service name";
        if (a.size() > maxArgs)
            return "sc " + verb + ": unexpected \"" + a[maxArgs] + "\"";
        return std::nullopt;
    };
    // sc's verbs match regardless of case, as they do in sc, while the top-level verbs in parse
    // must match exactly.
    if (iequals(verb, "create"))
        return parseScCreate(a);
    if (iequals(verb, "query")) {
        // Without a name, query reports every service the machine keeps.
        if (a.size() == 2)
            return {[](SimMachine& m, std::ostream& out, std::ostream& err) {
                        return scQueryAll(m, out, err);
                    },
                    {}};
        if (auto e = named(3, 3))
            return wrong(*e);
        const std::u16string name = fromUtf8(a[2]);
        return {[name](SimMachine& m, std::ostream& out, std::ostream&) {
                    return scQuery(m, name, out);
                },
                {}};
    }
    if (iequals(verb, "qc")) {
        if (auto e = named(3, 3))
            return wrong(*e);
        const std::u16string name = fromUtf8(a[2]);
        return {[name](SimMachine& m, std::ostream& out, std::ostream& err) {
                    return scQc(m, name, out, err);
                },
                {}};
    }
    if (iequals(verb, "start")) {
        // With a.size() as the upper bound only a missing name can fail, so every word after the
        // name becomes a start argument, in order.
        if (auto e = named(3, a.size()))
            return wrong(*e);
        const std::u16string name = fromUtf8(a[2]);
        std::vector<std::u16string> args;
        for (std::size_t i = 3; i < a.size(); ++i)
            args.push_back(fromUtf8(a[i]));
        return {[name, args](SimMachine& m, std::ostream& out, std::ostream&) {
                    return scStart(m, name, args, out);
                },
                {}};
    }
    if (iequals(verb, "stop") || iequals(verb, "delete")) {
        if (auto e = named(3, 3))
            return wrong(*e);
        const std::u16string name = fromUtf8(a[2]);
        const bool stop = iequals(verb, "stop");
        return {[name, stop](SimMachine& m, std::ostream& out, std::ostream&) {
                    return stop ? scStop(m, name, out) : scDelete(m, name, out);
                },
                {}};
    }
    if (iequals(verb, "description")) {
        // Exactly four words: a description with spaces has to arrive as one quoted argument.
        if (a.size() != 4)
            return wrong("sc description needs a service name and one text (quote it)");
        const std::u16string name = fromUtf8(a[2]);
        const std::u16string text = fromUtf8(a[3]);
        return {[name, text](SimMachine& m, std::ostream& out, std::ostream&) {
                    return scDescription(m, name, text, out);
                },
                {}};
    }
    return wrong("unknown sc command \"" + verb +
                 "\" (known: query, qc, create, start, stop, delete, description)");
}

// --- reg ---

Parsed parseReg(const std::vector<std::string>& a) {
    // Only "reg query KEY" and "reg query KEY /v NAME" pass: five words need /v in the fourth
    // place, and any count other than 3 or 5 is refused.
    if (a.size() < 3 || !iequals(a[1], "query"))
        return wrong("reg supports: reg query KEY [/v NAME]");
    const std::string key = a[2];
    std::optional<std::u16string> value;
    if (a.size() == 5 && iequals(a[3], "/v"))
        value = fromUtf8(a[4]);
    else if (a.size() != 3)
        return wrong("reg query takes KEY and optionally /v NAME");
    // The root is the text before the first backslash, or the whole key when there is none; HKLM
    // and HKCU pass, in short or long form, in any case.
    const auto root = key.substr(0, key.find('\\'));
    if (!iequals(root, "HKLM") && !iequals(root, "HKEY_LOCAL_MACHINE") && !iequals(root, "HKCU") &&
        !iequals(root, "HKEY_CURRENT_USER"))
        return wrong("reg query: the key must start with HKLM\\ or HKEY_LOCAL_MACHINE\\");
    return {[key, value](SimMachine& m, std::ostream& out, std::ostream& err) {
                // The whole key, root included, goes to the machine; a missing key and a missing
                // /v value print the same reg error on err and give the refused status.
                const auto listing = m.registryKey(fromUtf8(key));
                const auto text = listing ? formatKey(*listing, value) : std::nullopt;
                if (!text) {
                    err << "ERROR: The system was unable to find the specified registry key or "
                           "value.\n";
                    return kExitRefused;
                }
                out << *text;
                return kExitOk;
            },
            {}};
}

// --- the machine's own settings ---

Action setting(std::function<bool(SimMachine&)> change, std::string done) {
    // A false result from the change means the machine's database failed, and the store's error is
    // printed instead of the confirmation.
    return [change, done](SimMachine& m, std::ostream& out, std::ostream& err) {
        if (!change(m))
            return storeFailure(m, err);
        out << done << "\n";
        return kExitOk;
    };
}

// Values outside the listed enumerators, like None, fall through to "none".
std::string describeHang(sim::Hang hang) {
    switch (hang) {
    case sim::Hang::Start:
        return "start (a started service stays START_PENDING)";
    case sim::Hang::Stop:
        return "stop (a stopped service stays STOP_PENDING)";
    case sim::Hang::None:
        break;
    }
    return "none";
}

Parsed parseFault(const std::vector<std::string>& a) {
    if (a.size() == 2 && iequals(a[1], "clear"))
        return {setting([](SimMachine& m) { return m.clearFaults(); }, "All faults cleared."), {}};
    if (a.size() != 3)
        return wrong("fault takes CALL CODE, or clear");
    std::string call;
    // The name matches regardless of case but is stored as kCallNames spells it, so "openservice"
    // is kept as "OpenService".
    for (const auto known : sim::kCallNames) {
        if (iequals(known, a[1]))
            call = known;
    }
    if (call.empty()) {
        std::string known;
        for (const auto name : sim::kCallNames)
            known += (known.empty() ? "" : ", ") + std::string(name);
        return wrong("fault: unknown call \"" + a[1] + "\" (known: " + known + ")");
    }
    const auto code = parseCode(a[2]);
    if (!code)
        return wrong("fault: CODE must be a Windows error code from 1 to 4294967295, not \"" +
                     a[2] + "\"");
    // The code is copied out of the optional into the capture because the change runs later, when
    // run calls the action.
    return {setting([call, c = *code](SimMachine& m) { return m.setFault(call, c); },
                    call + " now fails with " + std::to_string(*code) + "."),
            {}};
}

Parsed parseHang(const std::vector<std::string>& a) {
    if (a.size() != 2)
        return wrong("hang takes start, stop or none");
    sim::Hang hang = sim::Hang::None;
    if (iequals(a[1], "start"))
        hang = sim::Hang::Start;
    else if (iequals(a[1], "stop"))
        hang = sim::Hang::Stop;
    else if (!iequals(a[1], "none"))
        return wrong("hang takes start, stop or none, not \"" + a[1] + "\"");
    // The confirmation reuses describeHang, so it reads the same as the Hang line of status.
    return {setting([hang](SimMachine& m) { return m.setHang(hang); },
                    "Hang: " + describeHang(hang) + "."),
            {}};
}

Parsed parseRefuseStart(const std::vector<std::string>& a) {
    if (a.size() != 2)
        return wrong("refuse-start takes CODE or none");
    if (iequals(a[1], "none"))
        return {setting([](SimMachine& m) { return m.setRefuseStart(std::nullopt); },
                        "Starts are accepted."),
                {}};
    // parseCode refuses 0, so "0" cannot stand for "accept starts"; only the word none clears the
    // refusal.
    const auto code = parseCode(a[1]);
    if (!code)
        return wrong("refuse-start: CODE must be a Windows error code from 1 to 4294967295, "
                     "or none");
    return {setting([c = *code](SimMachine& m) { return m.setRefuseStart(c); },
                    "Starts are refused with " + std::to_string(*code) + "."),
            {}};
}

Parsed parseTiming(const std::vector<std::string>& a) {
    if (a.size() != 3)
        return wrong("timing takes START_MS STOP_MS");
    const auto start = parseMs(a[1]);
    const auto stop = parseMs(a[2]);
    if (!start || !stop)
        return wrong("timing: START_MS and STOP_MS must be whole milliseconds, 0 to 999999999");
    // The confirmation echoes the words as typed; parseMs allows only digits, so "0100" is shown
    // as 0100 while 100 is what gets stored.
    return {setting([t = sim::Timing{*start, *stop}](SimMachine& m) { return m.setTiming(t); },
                    "Start pending lasts " + a[1] + " ms, stop pending " + a[2] + " ms."),
            {}};
}

Parsed parseCodePage(const std::vector<std::string>& a) {
    if (a.size() != 2 || a[1].empty())
        return wrong("codepage takes one NAME, e.g. windows-1252");
    const std::string name = a[1];
    // The tool would decode with its fallback instead, and nothing would say so.
    if (!IconvCodePage::knows(name))
        return wrong("codepage: \"" + name +
                     "\" is not an ANSI code page that iconv knows (e.g. windows-1252, "
                     "windows-1251, CP932)");
    return {
        setting([name](SimMachine& m) { return m.setCodePage(name); }, "Code page: " + name + "."),
        {}};
}

// Settings and the service list are both read before anything is printed, so a store failure
// prints none of the report.
int status(SimMachine& m, const std::string& path, std::ostream& out, std::ostream& err) {
    const auto settings = m.settings();
    const auto services = m.services();
    if (!settings || !services)
        return storeFailure(m, err);
    out << "Machine:      " << path << "\n";
    out << "Code page:    " << settings->codePage << "\n";
    out << "Timing:       start pending " << settings->timing.startPendingMs << " ms, stop pending "
        << settings->timing.stopPendingMs << " ms\n";
    out << "Hang:         " << describeHang(settings->hang) << "\n";
    out << "Refuse start: "
        << (settings->refuseStart ? std::to_string(*settings->refuseStart) : "none") << "\n";
    out << "Faults:       ";
    if (settings->faults.empty())
        out << "none";
    bool first = true;
    // Faults print as "call -> code" pairs separated by commas, after "none" when there are none.
    for (const auto& [call, code] : settings->faults) {
        out << (first ? "" : ", ") << call << " -> " << code;
        first = false;
    }
    // When there are services, this line ends empty and each service follows on its own indented
    // line with its state, display name, path and any delete mark.
    out << "\nServices:     " << (services->empty() ? "none" : "") << "\n";
    for (const auto& info : *services) {
        out << "  " << toUtf8(info.name) << "  " << stateName(info.state) << "  \""
            << toUtf8(info.config.displayName) << "\"  " << toUtf8(info.config.binaryPath)
            << (info.markedForDelete ? "  (marked for delete)" : "") << "\n";
    }
    return kExitOk;
}

// a is never empty here, because run answers an empty command with the usage first; path is only
// the text that status shows.
Parsed parse(const std::vector<std::string>& a, const std::string& path) {
    const std::string& verb = a[0];
    if (verb == "sc")
        return parseSc(a);
    if (verb == "reg")
        return parseReg(a);
    if (verb == "fault")
        return parseFault(a);
    if (verb == "hang")
        return parseHang(a);
    if (verb == "refuse-start")
        return parseRefuseStart(a);
    if (verb == "timing")
        return parseTiming(a);
    if (verb == "codepage")
        return parseCodePage(a);
    if (verb == "reset") {
        if (a.size() != 1)
            return wrong("reset takes no arguments");
        return {setting([](SimMachine& m) { return m.reset(); },
                        "The machine is empty: no services, default settings."),
                {}};
    }
    if (verb == "status") {
        if (a.size() != 1)
            return wrong("status takes no arguments");
        return {[path](SimMachine& m, std::ostream& out, std::ostream& err) {
                    return status(m, path, out, err);
                },
                {}};
    }
    return wrong("unknown command \"" + verb + "\"");
}

} // namespace

std::string usage() {
    // The exit statuses listed here are the ones run and the actions return through kExitOk,
    // kExitRefused, kExitUsage and kExitNoMachine.
    return R"(vcsim: look at and change the simulated Windows machine.

Usage: vcsim [--machine FILE] COMMAND ...

The machine is the file FILE, else $VCSIM_MACHINE, else
$XDG_STATE_HOME/vctool/machine.db (~/.local/state/vctool/machine.db).

Services, as Windows' sc (note the space after each "="):
  sc query [NAME]                    state of a service (of every service without NAME)
  sc qc NAME                         its configuration
  sc create NAME binPath= PATH [DisplayName= TEXT] [start= auto|demand|disabled]
  sc start NAME                      start it (START_PENDING, then RUNNING)
  sc stop NAME                       stop it (STOP_PENDING, then STOPPED)
  sc delete NAME                     mark it for delete; it goes once stopped and unused
  sc description NAME TEXT           set its description

Registry, as Windows' reg:
  reg query KEY [/v NAME]            e.g. reg query HKLM\SYSTEM\CurrentControlSet\Services\ParlavoVC

Faults and timing, kept in the machine until changed:
  fault CALL CODE                    make CALL fail with error CODE; CALL is one of
                                     OpenSCManager OpenService QueryServiceStatus
                                     QueryServiceConfig StartService ControlService
                                     DeleteService CreateService RegOpenKeyEx
                                     RegCreateKeyEx RegSetValueEx FileLength
  fault clear                        remove every fault
  hang start|stop|none               services never leave START_PENDING / STOP_PENDING
  refuse-start CODE|none             refuse every start with error CODE
  timing START_MS STOP_MS            how long START_PENDING and STOP_PENDING last
  codepage NAME                      the machine's ANSI code page, e.g. windows-1252

The machine:
  status                             services, states, faults, timing, code page
  reset                              an empty machine with default settings
  --help                             this text

Exit status: 0 done; 1 the machine refused (printed as sc/reg print it);
2 the command line is wrong (nothing changed); 3 the machine file cannot be used.
)";
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> rest = args;
    std::string path;
    // --machine is recognised only as the first word, either as --machine FILE or as
    // --machine=FILE; without it, path stays empty and the default machine is used.
    if (!rest.empty() && (rest[0] == "--machine" || rest[0].rfind("--machine=", 0) == 0)) {
        if (rest[0] == "--machine") {
            if (rest.size() < 2 || rest[1].empty()) {
                err << "vcsim: --machine needs a FILE\n";
                return kExitUsage;
            }
            path = rest[1];
            rest.erase(rest.begin(), rest.begin() + 2);
        } else {
            // "--machine=" with nothing after it leaves path empty, which then picks the default
            // machine just as if no option had been given.
            path = rest[0].substr(std::strlen("--machine="));
            rest.erase(rest.begin());
        }
    }
    if (rest.empty()) {
        err << usage();
        return kExitUsage;
    }
    // Help goes to out and succeeds, while an empty command above prints the same text to err as a
    // usage error.
    if (rest[0] == "--help" || rest[0] == "-h" || rest[0] == "help" || rest[0] == "/?") {
        out << usage();
        return kExitOk;
    }
    // The line is parsed before the machine is opened, so a wrong command line never touches the
    // file; status is handed the default path resolved here when none was given.
    const std::string shownPath = path.empty() ? SimMachine::defaultPath() : path;
    const Parsed parsed = parse(rest, shownPath);
    if (!parsed.action) {
        err << "vcsim: " << parsed.error << "\nTry 'vcsim --help'.\n";
        return kExitUsage;
    }
    SimMachine::Opened opened = path.empty() ? SimMachine::openDefault() : SimMachine::open(path);
    if (!opened.machine) {
        err << "vcsim: " << opened.error << "\n";
        return kExitNoMachine;
    }
    return parsed.action(*opened.machine, out, err);
}

} // namespace vc::vcsim
