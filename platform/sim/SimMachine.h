// A simulated Windows machine: the service manager and the registry as their callers see them
// (Windows' error codes, pending states that last a set time, delete-on-last-close, a registry
// key per service), the real file system for file lengths, and faults injected on purpose.
// Its state lives in one SQLite database, so it survives restarts and several processes (the
// tool and vcsim) can act on it at once; tests use ":memory:" and a ManualClock. Open service
// handles are locks on a file beside it (HandleLocks), so a call that changes nothing writes
// nothing; what the calls read is kept in memory (MachineCache) while the file is unchanged, so
// such a call reads nothing either. Every call goes through call() (MachineCall.h).
#pragma once

#include "platform/Clock.h"
#include "platform/sim/ServiceRules.h"
#include "service/ServiceApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vc::sim {

class Db;
class HandleLocks;
struct MachineCache;

// The error a call gives when the machine's database itself fails (locked too long, disk full).
inline constexpr std::uint32_t kServiceDatabaseLocked = 1055;
inline constexpr std::uint32_t kRegistryIoFailed = 1016;
inline constexpr std::uint32_t kKeyDeleted = 1018;
inline constexpr std::uint32_t kDuplicateServiceName = 1078;
inline constexpr std::uint32_t kServiceNeverStarted = 1077;
inline constexpr std::uint32_t kInvalidServiceControl = 1052;

// Everything about one service, with the state as it is now.
struct ServiceInfo {
    std::u16string name;
    ServiceConfig config;
    std::uint32_t state = scm::kStopped;
    std::uint32_t win32ExitCode = 0;
    bool markedForDelete = false;
};

struct RegistryValue {
    std::u16string name; // empty: the key's default value
    std::uint32_t type = reg::kSz;
    std::u16string data; // REG_DWORD as its decimal number; REG_MULTI_SZ items zero-separated
};

struct RegistryKeyListing {
    std::u16string path; // as stored, e.g. HKEY_LOCAL_MACHINE\SYSTEM\...\ParlavoVC
    std::vector<RegistryValue> values;
    std::vector<std::u16string> subKeys;
};

struct MachineSettings {
    Timing timing;
    Hang hang = Hang::None;
    std::optional<std::uint32_t> refuseStart;
    std::string codePage = "windows-1252";
    std::map<std::string, std::uint32_t, std::less<>> faults; // call name -> error code
};

class SimMachine final : public ServiceApi {
public:
    struct Opened {
        std::unique_ptr<SimMachine> machine; // null on failure
        std::string error;
    };

    // A private machine in memory on the given clock (which must outlive it).
    static std::unique_ptr<SimMachine> inMemory(const Clock& clock);
    // The machine stored in a file, on the wall clock (epoch milliseconds) or a given clock.
    static Opened open(const std::string& path);
    static Opened open(const std::string& path, const Clock& clock);
    // The file named by VCSIM_MACHINE, else $XDG_STATE_HOME/vctool/machine.db, else
    // ~/.local/state/vctool/machine.db; its folders are created.
    static Opened openDefault();
    static std::string defaultPath();

    ~SimMachine() override;
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    // --- ServiceApi ---
    HandleResult OpenSCManager(const std::optional<std::u16string>& machineName,
                               const std::optional<std::u16string>& databaseName,
                               std::uint32_t desiredAccess) override;
    HandleResult OpenService(Handle manager, const std::u16string& serviceName,
                             std::uint32_t desiredAccess) override;
    CallResult QueryServiceStatus(Handle service, ServiceStatus& status) override;
    CallResult QueryServiceConfig(Handle service, std::span<std::byte> buffer,
                                  std::uint32_t& bytesNeeded) override;
    CallResult StartService(Handle service, std::span<const std::u16string> args) override;
    CallResult ControlService(Handle service, std::uint32_t control,
                              ServiceStatus& status) override;
    CallResult DeleteService(Handle service) override;
    HandleResult CreateService(const CreateServiceArgs& args) override;
    CallResult CloseServiceHandle(Handle handle) override;
    std::int32_t RegOpenKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t options,
                              std::uint32_t desiredAccess, RegKey& result) override;
    std::int32_t RegCreateKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t reserved,
                                const std::optional<std::u16string>& keyClass,
                                std::uint32_t options, std::uint32_t desiredAccess,
                                const SecurityAttributes* securityAttributes, RegKey& result,
                                std::uint32_t* disposition) override;
    std::int32_t RegSetValueEx(RegKey key, const std::optional<std::u16string>& valueName,
                               std::uint32_t reserved, std::uint32_t type,
                               const std::u16string& data) override;
    FileLengthResult FileLength(const std::u16string& path) override;

    // --- Looking at the machine (none on a database failure; see lastStoreError) ---
    std::optional<std::vector<ServiceInfo>> services();
    std::optional<ServiceInfo> service(std::u16string_view name);
    // A key by its full path (HKLM\... or HKEY_LOCAL_MACHINE\...); none when it doesn't exist.
    std::optional<RegistryKeyListing> registryKey(std::u16string_view path);
    std::optional<MachineSettings> settings();
    // The machine's ANSI code page name, e.g. "windows-1252".
    std::string codePage();
    // Handles of every kind this instance holds open (manager, service, registry key).
    std::size_t openHandleCount() const { return handles_.size(); }

    // --- Changing the machine (false on a database failure or an unknown call name) ---
    bool setFault(std::string_view call, std::uint32_t code);
    bool clearFaults();
    bool setHang(Hang hang);
    bool setRefuseStart(std::optional<std::uint32_t> code);
    bool setTiming(Timing timing);
    bool setCodePage(std::string_view name);
    // An empty machine: no services, the registry's base keys only, default settings.
    bool reset();

    const std::string& lastStoreError() const { return lastStoreError_; }

private:
    enum class HandleKind { Manager, Service, Key };
    struct HandleEntry {
        HandleKind kind;
        std::uint32_t access;
        std::int64_t id; // service id or key id; 0 for the manager
    };

    // How a call goes through the machine file; call() (MachineCall.h) does the rest.
    enum class Access {
        None,  // nothing before its body: a close succeeds whatever the file does
        Cache, // the cache, checked against the file first; no transaction of its own
        Read,  // the cache and the file, in one read transaction
        Write, // the cache and the file, in one write transaction taken at the start
    };
    struct Call {
        std::string_view fault = {}; // the name its injected fault is set under; empty: none
        Access access = Access::Cache;
        bool collectFirst = false; // it finds services by name: the vanished go first
    };
    template <typename Result, typename Body> Result call(const Call& how, Body body);

    // What a handle stands for, with the access a call needs, or the call's error.
    struct FoundService {
        const ServiceRecord* service = nullptr; // in the cache; none: error says why
        std::uint32_t error = 0;
    };
    struct FoundKey {
        std::optional<std::int64_t> id; // none: error says why
        std::int32_t error = 0;
    };

    SimMachine(std::unique_ptr<Db> db, std::unique_ptr<HandleLocks> locks, const Clock& clock,
               std::unique_ptr<Clock> ownedClock);
    static Opened openWith(const std::string& path, const Clock* clock);
    void createSchema();

    // The machine as the file holds it now: read again when another connection has committed
    // or this one has written since it was last read. cached() is what refresh() read last.
    void refresh();
    const MachineCache& cached() const;
    std::optional<std::uint32_t> faultFor(std::string_view name);
    Hang currentHang();
    std::uint32_t stateNow(const ServiceRecord& service);
    ServiceInfo infoOf(const ServiceRecord& service);

    const HandleEntry* findHandle(Handle handle, HandleKind kind) const;
    Handle addHandle(HandleEntry entry);
    FoundService serviceFor(Handle handle, std::uint32_t neededAccess);
    FoundKey keyFor(RegKey key, std::uint32_t neededAccess);
    void holdService(std::int64_t id);
    void releaseService(std::int64_t id) noexcept;
    void releaseAllServices() noexcept;
    std::optional<std::int64_t> lookUpService(std::u16string_view name);
    void collectVanished();
    void removeService(const ServiceRecord& service);

    std::unique_ptr<Db> db_;
    std::unique_ptr<HandleLocks> locks_; // none in memory: no other instance can see the machine
    const Clock& clock_;
    std::unique_ptr<Clock> ownedClock_;
    std::unordered_map<Handle, HandleEntry> handles_;
    std::unordered_map<std::int64_t, int> holds_; // service id -> this instance's open handles
    Handle nextHandle_ = 0x1000;
    std::string lastStoreError_;
    std::unique_ptr<MachineCache> cache_;
};

} // namespace vc::sim
