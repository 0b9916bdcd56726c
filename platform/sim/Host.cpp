// The computer the simulated machine runs on: its name and its files, and FileLength, the call
// that reads them.
#include "platform/sim/Host.h"

#include "platform/Text.h"
#include "platform/sim/MachineCall.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vc::sim {

namespace {
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kFilenameExcedRange = 206;
} // namespace

// Any number of leading backslashes is stripped first, so "\\\\name" and "name" compare alike, and
// a name that is only backslashes counts as this machine. If gethostname fails, only the fixed
// names match.
bool isThisMachine(std::u16string_view name) {
    while (!name.empty() && name.front() == u'\\')
        name.remove_prefix(1);
    if (name.empty() || name == u"." || equalsIgnoreCase(name, u"localhost"))
        return true;
    // The buffer is zeroed and gethostname is given one byte less than its size, so the name stays
    // terminated even when it is cut short.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return false;
    return equalsIgnoreCase(name, fromUtf8(host));
}

bool regularFileExists(const std::u16string& path) {
    struct stat info {};
    return ::stat(toUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileLengthResult fileLength(const std::u16string& path) {
    // An embedded NUL would cut the UTF-8 path short at c_str(), so stat would look at a different
    // file; such a path is refused as an invalid name.
    if (path.find(u'\0') != std::u16string::npos)
        return {std::nullopt, err::kInvalidName};
    struct stat info {};
    if (::stat(toUtf8(path).c_str(), &info) != 0) {
        // Only three errno values get their own code; ENOENT and every other failure report the
        // file as not found.
        switch (errno) {
        case ENOTDIR:
            return {std::nullopt, kPathNotFound};
        case EACCES:
            return {std::nullopt, err::kAccessDenied};
        case ENAMETOOLONG:
            return {std::nullopt, kFilenameExcedRange};
        default:
            return {std::nullopt, err::kFileNotFound};
        }
    }
    // A folder is not a file with a length.
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, err::kAccessDenied};
    return {static_cast<std::uint64_t>(info.st_size), 0};
}

FileLengthResult SimMachine::FileLength(const std::u16string& path) {
    // Outcome<FileLengthResult> turns a machine-file failure into kServiceDatabaseLocked with no
    // length.
    return call<FileLengthResult>({"FileLength"}, [&] { return fileLength(path); });
}

} // namespace vc::sim
