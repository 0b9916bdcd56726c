// A small service manager on the tests' virtual clock, for the window's tests: one service that
// can be created, started, stopped and deleted, with pending states that last a set time, a start
// the manager refuses, a service that hangs in a state, an unreadable status, and the files that
// are present. Error codes are Windows' own.
#pragma once

#include "platform/Clock.h"
#include "service/ServiceApi.h"

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace vc::test {

class FakeServiceManager final : public ServiceApi {
public:
    explicit FakeServiceManager(const Clock& clock) : clock_(clock) {}

    // --- Setting up and observing the machine ---
    std::set<std::u16string> files;
    std::int64_t startPendingMs = 1000;
    std::int64_t stopPendingMs = 1000;
    int refuseNextStarts = 0;       // that many starts fail with 1053
    std::uint32_t refuseCreate = 0; // an error code CreateService fails with; 0: none
    bool statusUnreadable = false;
    std::vector<CreateServiceArgs> creates;
    std::vector<std::u16string> descriptions;
    std::vector<std::string> calls;   // "start", "stop", "delete", "create", in order
    std::vector<std::uint32_t> opens; // the access asked for at each OpenService
    std::vector<std::u16string> fileQueries;

    bool installed() {
        settle();
        return exists_;
    }
    std::uint32_t state() {
        settle();
        return state_;
    }
    // An installed service in a settled state.
    void install(std::uint32_t state) {
        exists_ = true;
        marked_ = false;
        state_ = state;
        target_ = 0;
    }
    // Deleted by someone else.
    void removeOutright() {
        exists_ = false;
        marked_ = false;
        target_ = 0;
    }
    // The service stays in state until told otherwise (a hang in a pending or paused state).
    void hangIn(std::uint32_t state) {
        exists_ = true;
        state_ = state;
        target_ = 0;
    }
    // The service moves to state at atMs.
    void moveTo(std::uint32_t pending, std::uint32_t target, std::int64_t atMs) {
        state_ = pending;
        target_ = target;
        endMs_ = atMs;
    }

    // --- ServiceApi ---
    HandleResult OpenSCManager(const std::optional<std::u16string>&,
                               const std::optional<std::u16string>&, std::uint32_t) override {
        return {kManager, 0};
    }
    HandleResult OpenService(Handle, const std::u16string& name, std::uint32_t access) override {
        settle();
        opens.push_back(access);
        if (!exists_ || name != u"ParlavoVC")
            return {0, err::kServiceDoesNotExist};
        return {kService, 0};
    }
    CallResult QueryServiceStatus(Handle, ServiceStatus& status) override {
        settle();
        if (statusUnreadable)
            return {false, err::kAccessDenied};
        status.currentState = state_;
        return {true, 0};
    }
    CallResult QueryServiceConfig(Handle, std::span<std::byte> buffer,
                                  std::uint32_t& bytesNeeded) override {
        bytesNeeded = 180;
        if (buffer.size() < bytesNeeded)
            return {false, err::kInsufficientBuffer};
        return {true, 0};
    }
    CallResult StartService(Handle, std::span<const std::u16string>) override {
        settle();
        calls.push_back("start");
        if (refuseNextStarts > 0) {
            --refuseNextStarts;
            return {false, err::kServiceRequestTimeout};
        }
        if (marked_)
            return {false, err::kServiceMarkedForDelete};
        if (state_ != scm::kStopped)
            return {false, err::kServiceAlreadyRunning};
        moveTo(scm::kStartPending, scm::kRunning, clock_.nowMs() + startPendingMs);
        return {true, 0};
    }
    CallResult ControlService(Handle, std::uint32_t, ServiceStatus& status) override {
        settle();
        calls.push_back("stop");
        if (state_ == scm::kStopped)
            return {false, err::kServiceNotActive};
        if (state_ != scm::kStopPending && state_ != scm::kStartPending)
            moveTo(scm::kStopPending, scm::kStopped, clock_.nowMs() + stopPendingMs);
        status.currentState = state_;
        return {true, 0};
    }
    CallResult DeleteService(Handle) override {
        settle();
        calls.push_back("delete");
        if (marked_)
            return {false, err::kServiceMarkedForDelete};
        marked_ = true;
        settle();
        return {true, 0};
    }
    HandleResult CreateService(const CreateServiceArgs& args) override {
        settle();
        calls.push_back("create");
        if (refuseCreate != 0)
            return {0, refuseCreate};
        if (exists_)
            return {0, marked_ ? err::kServiceMarkedForDelete : err::kServiceExists};
        creates.push_back(args);
        install(scm::kStopped);
        return {kService, 0};
    }
    CallResult CloseServiceHandle(Handle) override { return {true, 0}; }
    std::int32_t RegOpenKeyEx(RegKey, const std::u16string&, std::uint32_t, std::uint32_t,
                              RegKey& result) override {
        result = kKey;
        return 0;
    }
    std::int32_t RegCreateKeyEx(RegKey, const std::u16string&, std::uint32_t,
                                const std::optional<std::u16string>&, std::uint32_t, std::uint32_t,
                                const SecurityAttributes*, RegKey& result,
                                std::uint32_t*) override {
        result = kKey;
        return 0;
    }
    std::int32_t RegSetValueEx(RegKey, const std::optional<std::u16string>&, std::uint32_t,
                               std::uint32_t, const std::u16string& data) override {
        descriptions.push_back(data);
        return 0;
    }
    FileLengthResult FileLength(const std::u16string& path) override {
        fileQueries.push_back(path);
        if (files.count(path) != 0)
            return {1024, 0};
        return {std::nullopt, err::kFileNotFound};
    }

private:
    static constexpr Handle kManager = 0x100;
    static constexpr Handle kService = 0x200;
    static constexpr RegKey kKey = 0x300;

    // Ends a transition whose time has come; a service marked for delete goes once stopped.
    void settle() {
        if (target_ != 0 && clock_.nowMs() >= endMs_) {
            state_ = target_;
            target_ = 0;
        }
        if (marked_ && state_ == scm::kStopped) {
            exists_ = false;
            marked_ = false;
        }
    }

    const Clock& clock_;
    bool exists_ = false;
    bool marked_ = false;
    std::uint32_t state_ = scm::kStopped;
    std::uint32_t target_ = 0;
    std::int64_t endMs_ = 0;
};

} // namespace vc::test
