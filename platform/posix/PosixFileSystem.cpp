// The file system on Linux: lengths, folders, listings, raw reads, and who may change a path
// (owner, mode, group members).
#include "platform/posix/PosixFileSystem.h"

#include "platform/Text.h"
#include "platform/posix/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vc {

namespace {

// None for a path that cannot name a file: empty, or holding a NUL.
std::optional<std::string> nativePath(const std::u16string& path) {
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return std::nullopt;
    return toUtf8(path);
}

std::optional<struct stat> statOf(const std::u16string& path) {
    const auto native = nativePath(path);
    struct stat st {};
    if (!native || ::stat(native->c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

class PosixReadableFile final : public ReadableFile {
public:
    explicit PosixReadableFile(UniqueFd fd) : fd_(std::move(fd)) {}

    std::optional<std::uint64_t> length() override {
        struct stat st {};
        if (!fd_ || ::fstat(fd_.get(), &st) != 0 || st.st_size < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(st.st_size);
    }

    std::optional<std::vector<std::byte>> readFromStart(std::size_t count) override {
        if (!fd_)
            return std::nullopt;
        std::vector<std::byte> bytes(count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got =
                ::pread(fd_.get(), bytes.data() + done, count - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return std::nullopt; // an error, or the file is shorter than asked
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

    void close() override { fd_.reset(); }

private:
    UniqueFd fd_;
};

bool trustedUser(uid_t uid) {
    return uid == 0 || uid == ::geteuid();
}

// Whether a group holds nobody but trusted users. That can be told without listing every user
// (which a directory service may refuse, or answer in part) only of a user's private group: the
// group named after a trusted user and that user's own, with no one else listed in it. Any other
// group, or one that cannot be read, may hold others.
bool onlyTrustedIn(gid_t gid) {
    const group* g = ::getgrgid(gid);
    if (!g || !g->gr_name)
        return false;
    for (char** member = g->gr_mem; member && *member; ++member) {
        const passwd* user = ::getpwnam(*member);
        if (!user || !trustedUser(user->pw_uid))
            return false;
    }
    const std::string name = g->gr_name; // the next look-up may reuse g's storage
    for (const uid_t uid : {static_cast<uid_t>(0), ::geteuid()}) {
        const passwd* user = ::getpwuid(uid);
        if (user && user->pw_gid == gid && user->pw_name && name == user->pw_name)
            return true;
    }
    return false;
}

// Whether the path has the access control list of that name. None when that cannot be read: a
// file system without such lists has none, any other error leaves it unknown.
std::optional<bool> hasAclNamed(const std::string& path, const char* name) {
    if (::getxattr(path.c_str(), name, nullptr, 0) >= 0)
        return true;
    if (errno == ENODATA || errno == ENOTSUP)
        return false;
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> PosixFileSystem::fileLength(const std::u16string& path) const {
    const auto st = statOf(path);
    if (!st || !S_ISREG(st->st_mode) || st->st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st->st_size);
}

bool PosixFileSystem::folderExists(const std::u16string& path) const {
    const auto st = statOf(path);
    return st && S_ISDIR(st->st_mode);
}

std::optional<std::vector<FileEntry>>
PosixFileSystem::listFiles(const std::u16string& folder) const {
    const auto native = nativePath(folder);
    if (!native)
        return std::nullopt;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(native->c_str()));
    if (!dir)
        return std::nullopt;
    const std::u16string prefix = folder.back() == u'/' ? folder : folder + u'/';
    std::vector<FileEntry> files;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                return std::nullopt;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (entry->d_type != DT_REG) {
            // Links and file systems that do not report the type need a look of their own.
            struct stat st {};
            if ((entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) ||
                ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        std::u16string wide = fromUtf8(name);
        if (toUtf8(wide) != name)
            continue;
        files.push_back(FileEntry{wide, prefix + wide});
    }
    return files;
}

bool PosixFileSystem::createFolder(const std::u16string& path) {
    const auto native = nativePath(path);
    return native && ::mkdir(native->c_str(), 0777) == 0;
}

std::unique_ptr<ReadableFile> PosixFileSystem::openRead(const std::u16string& path) {
    const auto native = nativePath(path);
    if (!native)
        return nullptr;
    // Non-blocking so that a FIFO cannot hang the open; the flag is dropped once it is known
    // to be a regular file.
    UniqueFd fd(::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<PosixReadableFile>(std::move(fd));
}

std::optional<std::u16string> PosixFileSystem::finalPath(const std::u16string& path) const {
    const auto native = nativePath(path);
    if (!native)
        return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(native->c_str(), resolved) == nullptr)
        return std::nullopt;
    return fromUtf8(resolved);
}

std::optional<std::u16string> PosixFileSystem::parentFolder(const std::u16string& path) const {
    std::u16string folder = path;
    while (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    const auto slash = folder.rfind(u'/');
    if (slash == std::u16string::npos || folder == u"/")
        return std::nullopt;
    return slash == 0 ? std::u16string(u"/") : folder.substr(0, slash);
}

std::optional<Protection> PosixFileSystem::protection(const std::u16string& path) const {
    const auto native = nativePath(path);
    const auto st = statOf(path);
    if (!native || !st)
        return std::nullopt;
    // With an access control list, the group bits are the most that any named user or group
    // of the list may do: whom they name is not read here, so a writable list counts as others.
    const auto hasAcl = hasAclNamed(*native, "system.posix_acl_access");
    // What is put in a folder gets its maker's owner and mode, unless a default access control
    // list hands more down: whom it names is not read, so it counts as handing writing down.
    const auto hasDefaultAcl =
        S_ISDIR(st->st_mode) ? hasAclNamed(*native, "system.posix_acl_default") : false;
    if (!hasAcl || !hasDefaultAcl)
        return std::nullopt;
    const bool othersWrite =
        (st->st_mode & S_IWOTH) != 0 ||
        ((st->st_mode & S_IWGRP) != 0 && (*hasAcl || !onlyTrustedIn(st->st_gid)));
    Protection p;
    p.ownerTrusted = trustedUser(st->st_uid);
    p.othersMay = 0;
    p.handedDown = *hasDefaultAcl ? change::kWriteContent | change::kAppendContent : 0;
    if (othersWrite) {
        p.othersMay = change::kWriteContent | change::kAppendContent;
        // Without the sticky bit, whoever may write a folder may delete or rename what is in it.
        if (S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX) == 0)
            p.othersMay |= change::kDeleteChild;
    }
    return p;
}

} // namespace vc
