// Which services have handles open, told to every process on the machine without writing
// anything: an instance holding handles to a service keeps a shared lock on that service's byte
// of a lock file beside the database. The kernel drops a process's locks when it ends, as Windows
// closes its handles. Whoever removes a service first takes its byte exclusively, so a service is
// never removed while someone holds it or is about to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vc::sim {

class HandleLocks {
public:
    // Opens (creating) the lock file; none, with the reason, when it cannot.
    static std::unique_ptr<HandleLocks> open(const std::string& path, std::string& error);
    // Closing the file lets go of everything this instance holds or claims.
    ~HandleLocks();
    HandleLocks(const HandleLocks&) = delete;
    HandleLocks& operator=(const HandleLocks&) = delete;

    // Holds a service, waiting while another instance removes it. Throws DbFailure.
    void hold(std::int64_t service);
    // Lets go of a hold or a claim.
    void release(std::int64_t service) noexcept;
    // True when another instance, in this process or another, holds the service.
    bool heldElsewhere(std::int64_t service) const;
    // Takes a service that nothing else holds for its removal; release() gives it back.
    bool claim(std::int64_t service);

private:
    explicit HandleLocks(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace vc::sim
