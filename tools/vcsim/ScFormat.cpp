// Output laid out as Windows' sc and reg print it.
#include "ScFormat.h"

#include "ErrorText.h"
#include "platform/Text.h"

#include <cstdio>

namespace vc::vcsim {

namespace {

// Lowercase hex with no "0x" and no zero padding, so 1060 becomes "424". The 16-byte buffer is
// more than enough for any 32-bit value, which needs at most 8 digits plus the terminator.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// "        LABEL              : " — sc pads its labels to 19 characters.
std::string field(std::string_view label) {
    // Indents by 8 spaces, then resize pads the line to 27 characters, which leaves 19 for the
    // label. A label longer than 19 characters would be cut short. For "TYPE", the line is 8
    // spaces, "TYPE", 15 spaces and then ": ".
    std::string line = "        " + std::string(label);
    line.resize(8 + 19, ' ');
    return line + ": ";
}

std::string typeText(std::uint32_t type) {
    std::string text = hex(type) + "  ";
    // Bit 0x100 is masked off before the switch so that the interactive flag does not turn a known
    // type into UNKNOWN. For example, 0x110 prints as "110  WIN32_OWN_PROCESS (interactive)". Any
    // other extra bit still falls through to UNKNOWN.
    switch (type & ~0x100u) {
    case 0x1:
        text += "KERNEL_DRIVER";
        break;
    case 0x2:
        text += "FILE_SYSTEM_DRIVER";
        break;
    case 0x10:
        text += "WIN32_OWN_PROCESS";
        break;
    case 0x20:
        text += "WIN32_SHARE_PROCESS";
        break;
    default:
        text += "UNKNOWN";
        break;
    }
    if (type & 0x100u)
        text += " (interactive)";
    return text;
}

const char* startTypeName(std::uint32_t start) {
    static const char* const names[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START",
                                        "DISABLED"};
    // The array is indexed directly by the start-type value, so the bound check against 5 has to
    // match its length.
    return start < 5 ? names[start] : "UNKNOWN";
}

const char* errorControlName(std::uint32_t control) {
    static const char* const names[] = {"IGNORE", "NORMAL", "SEVERE", "CRITICAL"};
    return control < 4 ? names[control] : "UNKNOWN";
}

const char* regTypeName(std::uint32_t type) {
    switch (type) {
    case 1:
        return "REG_SZ";
    case 2:
        return "REG_EXPAND_SZ";
    case 4:
        return "REG_DWORD";
    case 7:
        return "REG_MULTI_SZ";
    default:
        return "REG_NONE";
    }
}

std::string valueLine(const sim::RegistryValue& value) {
    std::string data;
    // REG_DWORD data is held as decimal text. It is parsed in base 10 and printed in hex, so "255"
    // gives "0xff", and text that is not a number parses to 0 and gives "0x0".
    if (value.type == 4) {
        data =
            "0x" +
            hex(static_cast<std::uint32_t>(std::strtoul(toUtf8(value.data).c_str(), nullptr, 10)));
    } else {
        for (const char16_t c : value.data) {
            // NULs are written as a literal \0 so that the separators inside REG_MULTI_SZ data
            // stay visible on one line.
            if (c == u'\0')
                data += "\\0";
            else
                data += toUtf8(std::u16string_view(&c, 1));
        }
    }
    const std::string name = value.name.empty() ? "(Default)" : toUtf8(value.name);
    return "    " + name + "    " + regTypeName(value.type) + "    " + data + "\n";
}

} // namespace

std::string stateName(std::uint32_t state) {
    static const char* const names[] = {
        "",        "STOPPED",          "START_PENDING", "STOP_PENDING",
        "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
    // Index 0 is an empty string, so state 0 prints its number followed by no name.
    return state < 8 ? names[state] : "UNKNOWN";
}

std::string formatStatus(std::u16string_view name, const ServiceStatus& status, bool withPid) {
    std::string out = "\nSERVICE_NAME: " + toUtf8(name) + "\n";
    out += field("TYPE") + typeText(status.serviceType) + "\n";
    out += field("STATE") + std::to_string(status.currentState) + "  " +
           stateName(status.currentState) + "\n";
    // The controls line appears only for a state other than stopped. It reads bits 1, 2 and 4 of
    // controlsAccepted.
    if (status.currentState != scm::kStopped) {
        const bool stoppable = (status.controlsAccepted & 1u) != 0;
        const bool pausable = (status.controlsAccepted & 2u) != 0;
        const bool shutdown = (status.controlsAccepted & 4u) != 0;
        out += std::string(32, ' ') + "(" + (stoppable ? "STOPPABLE" : "NOT_STOPPABLE") + ", " +
               (pausable ? "PAUSABLE" : "NOT_PAUSABLE") + ", " +
               (shutdown ? "ACCEPTS_SHUTDOWN" : "IGNORES_SHUTDOWN") + ")\n";
    }
    out += field("WIN32_EXIT_CODE") + std::to_string(status.win32ExitCode) + "  (0x" +
           hex(status.win32ExitCode) + ")\n";
    out += field("SERVICE_EXIT_CODE") + std::to_string(status.serviceSpecificExitCode) + "  (0x" +
           hex(status.serviceSpecificExitCode) + ")\n";
    out += field("CHECKPOINT") + "0x" + hex(status.checkPoint) + "\n";
    out += field("WAIT_HINT") + "0x" + hex(status.waitHint) + "\n";
    if (withPid) {
        // The PID is always printed as 0 and FLAGS is left empty, whatever the status holds.
        out += field("PID") + "0\n";
        out += field("FLAGS") + "\n";
    }
    return out;
}

std::string formatConfig(const sim::ServiceInfo& info) {
    const sim::ServiceConfig& c = info.config;
    std::string out = "[SC] QueryServiceConfig SUCCESS\n\n";
    out += "SERVICE_NAME: " + toUtf8(info.name) + "\n";
    out += field("TYPE") + typeText(c.serviceType) + "\n";
    out += field("START_TYPE") + std::to_string(c.startType) + "   " + startTypeName(c.startType) +
           "\n";
    out += field("ERROR_CONTROL") + std::to_string(c.errorControl) + "   " +
           errorControlName(c.errorControl) + "\n";
    out += field("BINARY_PATH_NAME") + toUtf8(c.binaryPath) + "\n";
    out += field("LOAD_ORDER_GROUP") + toUtf8(c.loadOrderGroup.value_or(u"")) + "\n";
    out += field("TAG") + std::to_string(c.tag) + "\n";
    out += field("DISPLAY_NAME") + toUtf8(c.displayName) + "\n";
    // One dependency a line, the later ones under the first.
    std::string deps = toUtf8(c.dependencies.value_or(u""));
    // The dependencies are NUL-separated. For "A\0B", the DEPENDENCIES line shows A and the loop
    // adds an indented ": B" line. With no NUL at all, the whole string goes on the first line.
    std::string first = deps.substr(0, deps.find('\0'));
    out += field("DEPENDENCIES") + first + "\n";
    for (auto at = deps.find('\0'); at != std::string::npos;) {
        const auto next = deps.find('\0', at + 1);
        // For the last item, next is npos, so the length wraps to a huge count and substr simply
        // takes the rest of the string.
        out += std::string(27, ' ') + ": " + deps.substr(at + 1, next - at - 1) + "\n";
        at = next;
    }
    out += field("SERVICE_START_NAME") + toUtf8(c.startName) + "\n";
    return out;
}

std::string formatFailure(std::string_view call, std::uint32_t code) {
    return "[SC] " + std::string(call) + " FAILED " + std::to_string(code) + ":\n\n" +
           errorText(code) + "\n\n";
}

std::optional<std::string> formatKey(const sim::RegistryKeyListing& key,
                                     const std::optional<std::u16string>& valueName) {
    std::string out = "\n" + toUtf8(key.path) + "\n";
    if (valueName) {
        for (const auto& value : key.values) {
            // The name match ignores case and the first matching value wins. If nothing matches,
            // the function returns nullopt so the caller can report that the value is missing.
            if (equalsIgnoreCase(value.name, *valueName))
                return out + valueLine(value) + "\n";
        }
        return std::nullopt;
    }
    // A full listing has every value, then a blank line, then each subkey written out with its
    // full path.
    for (const auto& value : key.values)
        out += valueLine(value);
    out += "\n";
    for (const auto& sub : key.subKeys)
        out += toUtf8(key.path) + "\\" + toUtf8(sub) + "\n";
    return out;
}

} // namespace vc::vcsim
