// The rule of where the service may be installed from, over what the file system says of each
// path.
#include "service/InstallLocation.h"

#include <utility>

namespace vc {

namespace {

// The folder and every file in it must stay as they are: nobody else may write, add, delete or
// rename anything there, nor take it over; nor may the folder hand such rights down to what is
// put in it later (a newer program copied in by an upgrade, say).
constexpr unsigned kForbiddenHere = change::kWriteContent | change::kAppendContent |
                                    change::kDelete | change::kChangePermissions |
                                    change::kChangeOwner | change::kDeleteChild;
// A folder above may take new entries from others (as a drive's root does by default), but
// what it holds must not be deleted, renamed or replaced, nor the folder taken over.
constexpr unsigned kForbiddenAbove =
    change::kDelete | change::kChangePermissions | change::kChangeOwner | change::kDeleteChild;
// Far deeper than any real path: a file system that never reaches a root is not trusted.
constexpr int kMaxDepth = 256;

class Checker {
public:
    explicit Checker(const FileSystem& files) : files_(files) {}

    // False as soon as others could change path in one of the forbidden ways.
    bool safe(const std::u16string& path, unsigned forbidden, bool handingDown = false) {
        for (const auto& [seen, refused] : checked_)
            if (seen == path && (refused & forbidden) == forbidden && !handingDown)
                return true;
        const auto p = files_.protection(path);
        if (!p || !p->ownerTrusted || (p->othersMay & forbidden) != 0 ||
            (handingDown && (p->handedDown & forbidden) != 0))
            return false;
        checked_.emplace_back(path, forbidden);
        return true;
    }

    // Every folder above a final path, up to the root; the one that fails, if any.
    std::optional<std::u16string> firstUnsafeAbove(std::u16string path) {
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            const auto parent = files_.parentFolder(path);
            if (!parent)
                return std::nullopt;
            if (*parent == path || !safe(*parent, kForbiddenAbove))
                return parent;
            path = *parent;
        }
        return path;
    }

    // A file where it really is, and every folder above that; the path that fails, if any.
    std::optional<std::u16string> firstUnsafe(const std::u16string& given) {
        const auto real = files_.finalPath(given);
        if (!real)
            return given;
        if (!safe(*real, kForbiddenHere))
            return real;
        return firstUnsafeAbove(*real);
    }

private:
    const FileSystem& files_;
    // The paths read so far, each with the changes known to be refused to others: a handful.
    std::vector<std::pair<std::u16string, unsigned>> checked_;
};

} // namespace

InstallLocation checkInstallLocation(const FileSystem& files, const std::u16string& folder,
                                     std::initializer_list<const char16_t*> names) {
    InstallLocation out;
    Checker checker(files);
    const auto real = files.finalPath(folder);
    if (!real) {
        out.refused = folder;
        return out;
    }
    if (!checker.safe(*real, kForbiddenHere, true)) {
        out.refused = real;
        return out;
    }
    if ((out.refused = checker.firstUnsafeAbove(*real)))
        return out;
    // Everything beside the program: a DLL there is loaded by it, as the system.
    const auto listed = files.listFiles(*real);
    if (!listed) {
        out.refused = real;
        return out;
    }
    for (const FileEntry& entry : *listed)
        if ((out.refused = checker.firstUnsafe(entry.fullPath)))
            return out;
    for (const char16_t* name : names) {
        const std::u16string given = folder + name;
        const auto file = files.finalPath(given);
        // A link to elsewhere is someone's to point at yet another place.
        if (!file || files.parentFolder(*file) != real) {
            out.refused = file.value_or(given);
            return out;
        }
        if (!checker.safe(*file, kForbiddenHere)) {
            out.refused = file;
            return out;
        }
        out.files.push_back(*file);
    }
    return out;
}

} // namespace vc
