// The rule of where the service may be installed from, over what the file system says of each
// path.
#include "service/InstallLocation.h"

#include <utility>
#include <vector>

namespace vc {

namespace {

// The folder and its files must stay as they are: nobody else may write, add, delete or
// rename anything in them, nor take them over.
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
    bool safe(const std::u16string& path, unsigned forbidden) {
        for (const auto& [seen, refused] : checked_)
            if (seen == path && (refused & forbidden) == forbidden)
                return true;
        const auto protection = files_.protection(path);
        if (!protection || !protection->ownerTrusted || (protection->othersMay & forbidden) != 0)
            return false;
        checked_.emplace_back(path, forbidden);
        return true;
    }

    // The object and every folder above it up to the root; the path that fails, if any.
    std::optional<std::u16string> firstUnsafe(const std::u16string& given) {
        const auto real = files_.finalPath(given);
        if (!real)
            return given;
        if (!safe(*real, kForbiddenHere))
            return real;
        std::u16string path = *real;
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

private:
    const FileSystem& files_;
    // The paths read so far, each with the changes known to be refused to others: a handful.
    std::vector<std::pair<std::u16string, unsigned>> checked_;
};

} // namespace

std::optional<std::u16string> pathOthersCanChange(const FileSystem& files,
                                                  const std::u16string& folder,
                                                  std::initializer_list<const char16_t*> names) {
    Checker checker(files);
    if (auto unsafe = checker.firstUnsafe(folder))
        return unsafe;
    // Each file on its own: a link may lead out of the folder.
    for (const char16_t* name : names)
        if (auto unsafe = checker.firstUnsafe(folder + name))
            return unsafe;
    return std::nullopt;
}

} // namespace vc
