#include "platform/posix/PosixFileSystem.h"

#include "platform/Text.h"
#include "platform/posix/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

} // namespace vc
