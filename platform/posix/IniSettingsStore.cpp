// The product's per-user settings on Linux: a small INI reader of our own, read-only.
#include "platform/posix/IniSettingsStore.h"

#include "platform/Text.h"
#include "platform/posix/UniqueFd.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vc {

namespace {

// A settings file this large is not one; it is treated as unreadable.
constexpr off_t kMaxSettingsBytes = 1 << 20;

// Newline is left out because lines are already split on it. Carriage return is included so that
// CR LF files trim to the same lines.
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

std::u16string_view trimBlanks(std::u16string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// O_NONBLOCK keeps open from hanging on a FIFO, which the S_ISREG test then rejects. The size is
// checked again while reading because the file may grow after fstat.
std::optional<std::string> readSmallFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSettingsBytes)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file. A read error after some data returns what was read rather than
        // nothing.
        if (got <= 0)
            break; // an error part way through: keep what was read
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > static_cast<std::size_t>(kMaxSettingsBytes))
            return std::nullopt;
    }
    return content;
}

} // namespace

// Decodes the content as UTF-8, drops a leading byte order mark and walks it line by line. For
// "[Main]\r\n Lang = fr \r\n" with section "main" and key "LANG", the result is "fr". Only the
// first matching key of the first matching section counts, and keys before any header never match.
std::optional<std::u16string> findIniValue(std::string_view content, std::u16string_view section,
                                           std::u16string_view key) {
    std::u16string text = fromUtf8(content);
    std::u16string_view rest = text;
    if (!rest.empty() && rest.front() == u'\uFEFF')
        rest.remove_prefix(1);

    bool inWanted = false;
    while (!rest.empty()) {
        const auto lf = rest.find(u'\n');
        std::u16string_view line = trimBlanks(rest.substr(0, lf));
        // A last line with no LF at its end is still read.
        rest = lf == std::u16string_view::npos ? std::u16string_view{} : rest.substr(lf + 1);

        if (line.empty() || line.front() == u';' || line.front() == u'#')
            continue;
        if (line.front() == u'[') {
            // Only the first section of a name is searched, as the profile functions do.
            if (inWanted)
                return std::nullopt;
            const auto close = line.find(u']');
            // A header with no closing bracket matches no section. Text after the bracket is
            // ignored.
            inWanted = close != std::u16string_view::npos &&
                       equalsIgnoreCase(trimBlanks(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inWanted)
            continue;
        const auto equals = line.find(u'=');
        if (equals == std::u16string_view::npos)
            continue;
        const auto name = trimBlanks(line.substr(0, equals));
        // The value is everything after the first '=', so it may contain '=' itself. An empty
        // value gives an empty string, not the default.
        if (!name.empty() && equalsIgnoreCase(name, key))
            return std::u16string(trimBlanks(line.substr(equals + 1)));
    }
    return std::nullopt;
}

IniSettingsStore::IniSettingsStore(std::string configHome) : configHome_(std::move(configHome)) {}

// Tries an absolute XDG_CONFIG_HOME, then an absolute HOME, then the password entry's home. It
// returns an empty string when none is absolute, which makes every GetSetting return its default.
std::string IniSettingsStore::configHomeFromEnvironment() {
    // An empty or relative XDG_CONFIG_HOME is to be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return {};
    return std::string(home) + "/.config";
}

// Refuses any application name that could leave the configuration folder or cut the path short.
// With configHome "/h/.config" and application "VC", the path is "/h/.config/VC/settings.ini".
std::string IniSettingsStore::settingsPath(const std::u16string& application) const {
    if (configHome_.empty() || application.empty() || application == u"." || application == u".." ||
        application.find_first_of(u"/\\") != std::u16string::npos ||
        application.find(u'\0') != std::u16string::npos)
        return {};
    return configHome_ + "/" + toUtf8(application) + "/settings.ini";
}

// Reads the file again on every call, so edits show at once. Any unusable path, unreadable file or
// missing key gives defaultValue.
std::u16string IniSettingsStore::GetSetting(const std::u16string& application,
                                            const std::u16string& section,
                                            const std::u16string& key,
                                            const std::u16string& defaultValue) const {
    const std::string path = settingsPath(application);
    if (path.empty())
        return defaultValue;
    const auto content = readSmallFile(path);
    if (!content)
        return defaultValue;
    return findIniValue(*content, section, key).value_or(defaultValue);
}

} // namespace vc
