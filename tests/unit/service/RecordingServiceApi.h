// A scriptable ServiceApi that records every call with its arguments, in order.
//
// Every call succeeds unless a reply was scripted for it: script(op, reply) queues one reply for
// the next call of that kind, failNext(op, code) is the common case. Handle-giving calls hand out
// distinct handles and the double tracks which are still open, so a test can see that every
// handle was closed, in which order, and that nothing was closed twice or closed unopened.
#pragma once

#include "service/ServiceApi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vc::test {

enum class Op {
    OpenSCManager,
    OpenService,
    QueryServiceStatus,
    QueryServiceConfig,
    StartService,
    ControlService,
    DeleteService,
    CreateService,
    CloseServiceHandle,
    RegOpenKeyEx,
    RegCreateKeyEx,
    RegSetValueEx,
    FileLength,
};

// What one call gives back: it fails when error is non-zero or failed is set (a failure that
// reports no code, which the callers must still see as a failure).
struct Reply {
    std::uint32_t error = 0;
    bool failed = false;
    std::uint32_t bytesNeeded = 0;         // QueryServiceConfig: written whatever the outcome
    std::uint32_t state = scm::kRunning;   // QueryServiceStatus on success
    RegKey keyOnFailure = 0;               // RegOpenKeyEx / RegCreateKeyEx output when they fail
    std::optional<std::uint64_t> length{}; // FileLength on success (0 when not set)
};

// One call as it was made. Only the fields that the call has are filled in.
struct RecordedCall {
    Op op{};
    Handle handle = 0;        // the handle or key handed in (manager for OpenService/CreateService)
    std::string handleKind{}; // "manager", "service", "unknown" for CloseServiceHandle
    std::uint32_t access = 0;
    std::optional<std::u16string> machineName{};
    std::optional<std::u16string> databaseName{};
    std::u16string text{}; // service name, key path, value data or file path
    std::size_t bufferSize = 0;
    std::size_t argCount = 0;
    std::uint32_t control = 0;
    bool statusZeroedOnEntry = false;
    std::optional<CreateServiceArgs> create{}; // tagId itself is kept, the value it held below
    std::optional<std::uint32_t> tagOnEntry{};
    RegKey root = 0;
    std::uint32_t options = 0;
    std::uint32_t reserved = 0;
    std::optional<std::u16string> keyClass{};
    std::optional<SecurityAttributes> securityAttributes{};
    bool dispositionGiven = false;
    std::optional<std::u16string> valueName{};
    std::uint32_t type = 0;
    Handle returnedHandle = 0; // what the call gave back, if it gives handles or keys
};

class RecordingServiceApi final : public ServiceApi {
public:
    // --- Scripting ---
    void script(Op op, Reply reply) { replies_[op].push_back(reply); }
    void failNext(Op op, std::uint32_t error) { script(op, Reply{.error = error}); }
    void succeedNext(Op op) { script(op, Reply{}); }
    void failNextWithoutCode(Op op) { script(op, Reply{.failed = true}); }
    // The disposition RegCreateKeyEx reports on success.
    std::uint32_t createDisposition = reg::kCreatedNewKey;
    // When set, FileLength asks it instead of the script (e.g. realFileLength below).
    std::function<FileLengthResult(const std::u16string&)> fileLengthFrom;

    // --- What happened ---
    const std::vector<RecordedCall>& calls() const { return calls_; }
    std::vector<Op> ops() const {
        std::vector<Op> out;
        for (const auto& c : calls_)
            out.push_back(c.op);
        return out;
    }
    // One short line per call, closes naming what they closed, for whole-sequence comparisons.
    std::vector<std::string> trace() const {
        std::vector<std::string> out;
        for (const auto& c : calls_) {
            std::string line = name(c.op);
            if (c.op == Op::CloseServiceHandle)
                line += "(" + c.handleKind + ")";
            out.push_back(line);
        }
        return out;
    }
    std::vector<RecordedCall> callsOf(Op op) const {
        std::vector<RecordedCall> out;
        std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out),
                     [op](const RecordedCall& c) { return c.op == op; });
        return out;
    }
    std::size_t count(Op op) const { return callsOf(op).size(); }
    const std::set<Handle>& openHandles() const { return open_; }
    const std::set<RegKey>& openKeys() const { return openKeys_; }
    // Closes of a handle that was never given out or was closed already.
    int badCloses() const { return badCloses_; }
    void clearCalls() { calls_.clear(); }

    static std::string name(Op op) {
        switch (op) {
        case Op::OpenSCManager:
            return "OpenSCManager";
        case Op::OpenService:
            return "OpenService";
        case Op::QueryServiceStatus:
            return "QueryServiceStatus";
        case Op::QueryServiceConfig:
            return "QueryServiceConfig";
        case Op::StartService:
            return "StartService";
        case Op::ControlService:
            return "ControlService";
        case Op::DeleteService:
            return "DeleteService";
        case Op::CreateService:
            return "CreateService";
        case Op::CloseServiceHandle:
            return "CloseServiceHandle";
        case Op::RegOpenKeyEx:
            return "RegOpenKeyEx";
        case Op::RegCreateKeyEx:
            return "RegCreateKeyEx";
        case Op::RegSetValueEx:
            return "RegSetValueEx";
        case Op::FileLength:
            return "FileLength";
        }
        return "?";
    }

    // --- ServiceApi ---
    HandleResult OpenSCManager(const std::optional<std::u16string>& machineName,
                               const std::optional<std::u16string>& databaseName,
                               std::uint32_t desiredAccess) override {
        RecordedCall c{.op = Op::OpenSCManager};
        c.machineName = machineName;
        c.databaseName = databaseName;
        c.access = desiredAccess;
        return giveHandle(c, "manager");
    }

    HandleResult OpenService(Handle manager, const std::u16string& serviceName,
                             std::uint32_t desiredAccess) override {
        RecordedCall c{.op = Op::OpenService};
        c.handle = manager;
        c.text = serviceName;
        c.access = desiredAccess;
        return giveHandle(c, "service");
    }

    CallResult QueryServiceStatus(Handle service, ServiceStatus& status) override {
        RecordedCall c{.op = Op::QueryServiceStatus};
        c.handle = service;
        c.statusZeroedOnEntry = zeroed(status);
        const Reply r = next(Op::QueryServiceStatus);
        if (!fails(r))
            status.currentState = r.state;
        calls_.push_back(c);
        return result(r);
    }

    CallResult QueryServiceConfig(Handle service, std::span<std::byte> buffer,
                                  std::uint32_t& bytesNeeded) override {
        RecordedCall c{.op = Op::QueryServiceConfig};
        c.handle = service;
        c.bufferSize = buffer.size();
        const Reply r = next(Op::QueryServiceConfig);
        bytesNeeded = r.bytesNeeded;
        // Touch the whole block, so a buffer smaller than it claims shows under ASan.
        std::fill(buffer.begin(), buffer.end(), std::byte{0x5A});
        calls_.push_back(c);
        return result(r);
    }

    CallResult StartService(Handle service, std::span<const std::u16string> args) override {
        RecordedCall c{.op = Op::StartService};
        c.handle = service;
        c.argCount = args.size();
        calls_.push_back(c);
        return result(next(Op::StartService));
    }

    CallResult ControlService(Handle service, std::uint32_t control,
                              ServiceStatus& status) override {
        RecordedCall c{.op = Op::ControlService};
        c.handle = service;
        c.control = control;
        c.statusZeroedOnEntry = zeroed(status);
        calls_.push_back(c);
        return result(next(Op::ControlService));
    }

    CallResult DeleteService(Handle service) override {
        RecordedCall c{.op = Op::DeleteService};
        c.handle = service;
        calls_.push_back(c);
        return result(next(Op::DeleteService));
    }

    HandleResult CreateService(const CreateServiceArgs& args) override {
        RecordedCall c{.op = Op::CreateService};
        c.handle = args.manager;
        c.create = args;
        if (args.tagId != nullptr)
            c.tagOnEntry = *args.tagId;
        return giveHandle(c, "service");
    }

    CallResult CloseServiceHandle(Handle handle) override {
        RecordedCall c{.op = Op::CloseServiceHandle};
        c.handle = handle;
        const auto kind = kinds_.find(handle);
        c.handleKind = kind == kinds_.end() ? "unknown" : kind->second;
        const bool wasOpen = open_.erase(handle) == 1;
        if (!wasOpen)
            ++badCloses_;
        calls_.push_back(c);
        Reply r = next(Op::CloseServiceHandle);
        if (!wasOpen && !fails(r))
            r.error = err::kInvalidHandle;
        return result(r);
    }

    std::int32_t RegOpenKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t options,
                              std::uint32_t desiredAccess, RegKey& out) override {
        RecordedCall c{.op = Op::RegOpenKeyEx};
        c.root = root;
        c.text = subKey;
        c.options = options;
        c.access = desiredAccess;
        return giveKey(c, out);
    }

    std::int32_t RegCreateKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t reserved,
                                const std::optional<std::u16string>& keyClass,
                                std::uint32_t options, std::uint32_t desiredAccess,
                                const SecurityAttributes* securityAttributes, RegKey& out,
                                std::uint32_t* disposition) override {
        RecordedCall c{.op = Op::RegCreateKeyEx};
        c.root = root;
        c.text = subKey;
        c.reserved = reserved;
        c.keyClass = keyClass;
        c.options = options;
        c.access = desiredAccess;
        if (securityAttributes != nullptr)
            c.securityAttributes = *securityAttributes;
        c.dispositionGiven = disposition != nullptr;
        const std::int32_t status = giveKey(c, out);
        if (status == 0 && disposition != nullptr)
            *disposition = createDisposition;
        return status;
    }

    std::int32_t RegSetValueEx(RegKey key, const std::optional<std::u16string>& valueName,
                               std::uint32_t reserved, std::uint32_t type,
                               const std::u16string& data) override {
        RecordedCall c{.op = Op::RegSetValueEx};
        c.handle = key;
        c.valueName = valueName;
        c.reserved = reserved;
        c.type = type;
        c.text = data;
        calls_.push_back(c);
        return static_cast<std::int32_t>(next(Op::RegSetValueEx).error);
    }

    FileLengthResult FileLength(const std::u16string& path) override {
        RecordedCall c{.op = Op::FileLength};
        c.text = path;
        calls_.push_back(c);
        if (fileLengthFrom)
            return fileLengthFrom(path);
        const Reply r = next(Op::FileLength);
        if (fails(r))
            return {std::nullopt, r.error};
        return {r.length.value_or(0), 0};
    }

private:
    Reply next(Op op) {
        auto& queue = replies_[op];
        if (queue.empty())
            return Reply{};
        const Reply r = queue.front();
        queue.pop_front();
        return r;
    }

    static bool fails(const Reply& r) { return r.failed || r.error != 0; }
    static CallResult result(const Reply& r) { return {!fails(r), r.error}; }

    static bool zeroed(const ServiceStatus& s) {
        return s.serviceType == 0 && s.currentState == 0 && s.controlsAccepted == 0 &&
               s.win32ExitCode == 0 && s.serviceSpecificExitCode == 0 && s.checkPoint == 0 &&
               s.waitHint == 0;
    }

    HandleResult giveHandle(RecordedCall& c, const std::string& kind) {
        const Reply r = next(c.op);
        if (fails(r)) {
            calls_.push_back(c);
            return {0, r.error};
        }
        const Handle h = nextHandle_;
        nextHandle_ += 0x10;
        open_.insert(h);
        kinds_[h] = kind;
        c.returnedHandle = h;
        calls_.push_back(c);
        return {h, 0};
    }

    std::int32_t giveKey(RecordedCall& c, RegKey& out) {
        const Reply r = next(c.op);
        if (r.error != 0) {
            out = r.keyOnFailure;
            calls_.push_back(c);
            return static_cast<std::int32_t>(r.error);
        }
        out = nextKey_;
        nextKey_ += 0x10;
        openKeys_.insert(out);
        c.returnedHandle = out;
        calls_.push_back(c);
        return 0;
    }

    std::map<Op, std::deque<Reply>> replies_;
    std::vector<RecordedCall> calls_;
    std::set<Handle> open_;
    std::map<Handle, std::string> kinds_;
    std::set<RegKey> openKeys_;
    Handle nextHandle_ = 0x1000;
    RegKey nextKey_ = 0x9000;
    int badCloses_ = 0;
};

// The length of a real file, as the file-length query would report it; ERROR_FILE_NOT_FOUND
// when it cannot be read.
inline FileLengthResult realFileLength(const std::u16string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (!std::filesystem::is_regular_file(p, ec))
        return {std::nullopt, err::kFileNotFound};
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return {std::nullopt, err::kFileNotFound};
    return {static_cast<std::uint64_t>(size), 0};
}

} // namespace vc::test
