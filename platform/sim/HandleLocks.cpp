#include "platform/sim/HandleLocks.h"

#include "platform/sim/SqliteDb.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vc::sim {

namespace {

// Open file description locks: owned by this instance's descriptor, not by the process, so two
// instances in one process see each other's locks as other processes' are seen.
struct flock byteOf(std::int64_t service, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(service);
    lock.l_len = 1;
    return lock;
}

[[noreturn]] void throwLock(const char* what) {
    throw DbFailure{errno,
                    std::string("cannot ") + what + " a handle lock: " + std::strerror(errno)};
}

} // namespace

std::unique_ptr<HandleLocks> HandleLocks::open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<HandleLocks>(new HandleLocks(fd));
}

HandleLocks::~HandleLocks() {
    ::close(fd_);
}

void HandleLocks::hold(std::int64_t service) {
    struct flock lock = byteOf(service, F_RDLCK);
    while (::fcntl(fd_, F_OFD_SETLKW, &lock) != 0) {
        if (errno != EINTR)
            throwLock("take");
        lock = byteOf(service, F_RDLCK);
    }
}

void HandleLocks::release(std::int64_t service) noexcept {
    struct flock lock = byteOf(service, F_UNLCK);
    // Unlocking a byte of an open descriptor does not fail short of a bad argument.
    ::fcntl(fd_, F_OFD_SETLK, &lock);
}

bool HandleLocks::heldElsewhere(std::int64_t service) const {
    struct flock lock = byteOf(service, F_WRLCK);
    if (::fcntl(fd_, F_OFD_GETLK, &lock) != 0)
        throwLock("read");
    return lock.l_type != F_UNLCK;
}

bool HandleLocks::claim(std::int64_t service) {
    struct flock lock = byteOf(service, F_WRLCK);
    if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0)
        return true;
    if (errno == EAGAIN || errno == EACCES)
        return false;
    throwLock("take");
}

} // namespace vc::sim
