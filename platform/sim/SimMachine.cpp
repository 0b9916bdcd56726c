#include "platform/sim/SimMachine.h"

#include "platform/Text.h"
#include "platform/sim/EpochClock.h"
#include "platform/sim/HandleLocks.h"
#include "platform/sim/SqliteDb.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vc::sim {

namespace {

using Kind = Transaction::Kind;

constexpr std::uint32_t kRpcServerUnavailable = 1722;
constexpr std::uint32_t kDatabaseDoesNotExist = 1065;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kFilenameExcedRange = 206;
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
// A pending state tells its waiter to look again at the first check point within 2 s.
constexpr std::uint32_t kPendingCheckPoint = 1;
constexpr std::uint32_t kPendingWaitHintMs = 2000;
constexpr std::uint32_t kSchemaVersion = 2;

struct PredefinedKey {
    RegKey handle;
    const char16_t* name;
    const char16_t* shortName;
};
constexpr PredefinedKey kPredefinedKeys[] = {
    {0x80000000u, u"HKEY_CLASSES_ROOT", u"HKCR"},
    {0x80000001u, u"HKEY_CURRENT_USER", u"HKCU"},
    {kHkeyLocalMachine, u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {0x80000003u, u"HKEY_USERS", u"HKU"},
    {0x80000005u, u"HKEY_CURRENT_CONFIG", u"HKCC"},
};
constexpr char16_t kServicesPath[] = u"SYSTEM\\CurrentControlSet\\Services";

std::string utf8(std::u16string_view text) {
    return toUtf8(text);
}
std::u16string utf16(std::string_view text) {
    return fromUtf8(text);
}

// Names compare without regard to case: every lookup goes through the folded form.
std::string foldedKey(std::u16string_view name) {
    std::u16string folded(name);
    for (auto& c : folded)
        c = foldCase(c);
    return toUtf8(folded);
}

std::vector<std::u16string_view> splitPath(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        const auto sep = path.find(u'\\', from);
        const auto part = path.substr(from, sep == std::u16string_view::npos ? sep : sep - from);
        if (!part.empty())
            parts.push_back(part);
        if (sep == std::u16string_view::npos)
            break;
        from = sep + 1;
    }
    return parts;
}

const char* hangName(Hang hang) {
    switch (hang) {
    case Hang::Start:
        return "start";
    case Hang::Stop:
        return "stop";
    case Hang::None:
        break;
    }
    return "none";
}

Hang hangFromName(std::string_view name) {
    if (name == "start")
        return Hang::Start;
    if (name == "stop")
        return Hang::Stop;
    return Hang::None;
}

std::int64_t toInt(const std::optional<std::string>& text, std::int64_t fallback) {
    if (!text || text->empty())
        return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    return *end == '\0' ? value : fallback;
}

bool isLocalMachine(std::u16string_view name) {
    while (!name.empty() && name.front() == u'\\')
        name.remove_prefix(1);
    if (name.empty() || name == u"." || equalsIgnoreCase(name, u"localhost"))
        return true;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return false;
    return equalsIgnoreCase(name, utf16(host));
}

bool regularFileExists(const std::u16string& path) {
    struct stat info {};
    return ::stat(utf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Services taken for removal, let go once the removal is committed or rolled back: one who
// waits to open such a service then finds it gone.
class Claims {
public:
    explicit Claims(HandleLocks* locks) : locks_(locks) {}
    Claims(const Claims&) = delete;
    Claims& operator=(const Claims&) = delete;
    ~Claims() {
        for (const auto id : taken_)
            locks_->release(id);
    }
    bool take(std::int64_t id) {
        if (!locks_)
            return true;
        if (!locks_->claim(id))
            return false;
        taken_.push_back(id);
        return true;
    }

private:
    HandleLocks* locks_;
    std::vector<std::int64_t> taken_;
};

} // namespace

// --- Construction ---

SimMachine::SimMachine(std::unique_ptr<Db> db, std::unique_ptr<HandleLocks> locks,
                       const Clock& clock, std::unique_ptr<Clock> ownedClock)
    : db_(std::move(db)), locks_(std::move(locks)), clock_(clock),
      ownedClock_(std::move(ownedClock)) {}

SimMachine::~SimMachine() {
    // A process's handles close when it ends; an instance going away does the same.
    handles_.clear();
    releaseAllServices();
    try {
        collectVanished();
    } catch (const DbFailure&) {
        // The next look at the machine, by anyone, removes what this one left.
    }
}

std::unique_ptr<SimMachine> SimMachine::inMemory(const Clock& clock) {
    return openWith(":memory:", &clock).machine;
}

SimMachine::Opened SimMachine::open(const std::string& path) {
    return openWith(path, nullptr);
}

SimMachine::Opened SimMachine::open(const std::string& path, const Clock& clock) {
    return openWith(path, &clock);
}

SimMachine::Opened SimMachine::openWith(const std::string& path, const Clock* clock) {
    Opened opened;
    auto db = Db::open(path, opened.error);
    if (!db) {
        opened.error = "cannot open " + path + ": " + opened.error;
        return opened;
    }
    std::unique_ptr<HandleLocks> locks;
    if (!db->inMemory()) {
        locks = HandleLocks::open(path + "-handles", opened.error);
        if (!locks)
            return opened;
    }
    std::unique_ptr<Clock> owned;
    if (!clock) {
        owned = std::make_unique<EpochClock>();
        clock = owned.get();
    }
    std::unique_ptr<SimMachine> machine(
        new SimMachine(std::move(db), std::move(locks), *clock, std::move(owned)));
    try {
        machine->createSchema();
    } catch (const DbFailure& failure) {
        opened.error = "cannot set up " + path + ": " + failure.message;
        return opened;
    }
    opened.machine = std::move(machine);
    return opened;
}

std::string SimMachine::defaultPath() {
    if (const char* named = std::getenv("VCSIM_MACHINE"); named && *named)
        return named;
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/state";
    else
        base = "/tmp";
    return base + "/vctool/machine.db";
}

SimMachine::Opened SimMachine::openDefault() {
    const std::string path = defaultPath();
    // Create every missing folder on the way to the file.
    for (auto slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return {nullptr, "cannot create " + folder + ": " + std::strerror(errno)};
        }
    }
    return open(path);
}

void SimMachine::createSchema() {
    Transaction txn(*db_, Kind::Write);
    db_->exec(R"sql(
        CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS faults(call TEXT PRIMARY KEY, code INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS services(
            id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,
            display TEXT NOT NULL, display_key TEXT NOT NULL, type INTEGER NOT NULL,
            start_type INTEGER NOT NULL, error_control INTEGER NOT NULL, path TEXT NOT NULL,
            grp TEXT, tag INTEGER NOT NULL, deps TEXT, account TEXT NOT NULL,
            state INTEGER NOT NULL, since_ms INTEGER NOT NULL, pending_ms INTEGER NOT NULL,
            exit_code INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE IF NOT EXISTS reg_keys(
            id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,
            name_key TEXT NOT NULL, UNIQUE(parent, name_key));
        CREATE TABLE IF NOT EXISTS reg_values(
            key_id INTEGER NOT NULL, name TEXT NOT NULL, name_key TEXT NOT NULL,
            type INTEGER NOT NULL, data TEXT NOT NULL, PRIMARY KEY(key_id, name_key));
    )sql");
    auto& version = db_->prepare("SELECT value FROM settings WHERE key = 'schema'");
    const bool known = version.step();
    const std::string stored = known ? version.text(0) : std::string();
    version.reset();
    if (!known) {
        putSetting("schema", std::to_string(kSchemaVersion));
    } else if (stored == "1") {
        // Version 1 kept open handles as rows, written at every open and close.
        db_->exec("DROP TABLE IF EXISTS handles");
        putSetting("schema", std::to_string(kSchemaVersion));
    } else if (stored != std::to_string(kSchemaVersion)) {
        throw DbFailure{0, "the machine file has schema " + stored + ", this program knows " +
                               std::to_string(kSchemaVersion)};
    }
    // The registry's base keys, and the folder every service's key lives in.
    for (const auto& root : kPredefinedKeys)
        walkKey(0, root.name, true, nullptr);
    const auto hklm = walkKey(0, u"HKEY_LOCAL_MACHINE", false, nullptr);
    walkKey(*hklm, kServicesPath, true, nullptr);
    txn.commit();
}

template <typename Result, typename Body> Result SimMachine::guarded(Result onFailure, Body body) {
    try {
        return body();
    } catch (const DbFailure& failure) {
        lastStoreError_ = failure.message;
        return onFailure;
    }
}

// --- Settings and faults ---

std::optional<std::string> SimMachine::setting(std::string_view key) {
    auto& stmt = db_->prepare("SELECT value FROM settings WHERE key = ?1");
    stmt.bind(1, key);
    if (!stmt.step())
        return std::nullopt;
    std::string value = stmt.text(0);
    stmt.reset();
    return value;
}

void SimMachine::putSetting(std::string_view key, const std::string& value) {
    db_->prepare("INSERT INTO settings(key, value) VALUES(?1, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, value)
        .run();
}

Hang SimMachine::currentHang() {
    return hangFromName(setting("hang").value_or("none"));
}

std::optional<std::uint32_t> SimMachine::faultFor(std::string_view call) {
    auto& stmt = db_->prepare("SELECT code FROM faults WHERE call = ?1");
    stmt.bind(1, call);
    if (!stmt.step())
        return std::nullopt;
    const auto code = static_cast<std::uint32_t>(stmt.integer(0));
    stmt.reset();
    return code;
}

MachineSettings SimMachine::loadSettings() {
    MachineSettings s;
    s.timing.startPendingMs = toInt(setting("start_ms"), s.timing.startPendingMs);
    s.timing.stopPendingMs = toInt(setting("stop_ms"), s.timing.stopPendingMs);
    s.hang = currentHang();
    const std::int64_t refuse = toInt(setting("refuse_start"), 0);
    if (refuse != 0)
        s.refuseStart = static_cast<std::uint32_t>(refuse);
    s.codePage = setting("codepage").value_or(s.codePage);
    auto& stmt = db_->prepare("SELECT call, code FROM faults ORDER BY call");
    while (stmt.step())
        s.faults[stmt.text(0)] = static_cast<std::uint32_t>(stmt.integer(1));
    return s;
}

std::optional<MachineSettings> SimMachine::settings() {
    return guarded(std::optional<MachineSettings>(), [&]() -> std::optional<MachineSettings> {
        Transaction txn(*db_, Kind::Read);
        MachineSettings s = loadSettings();
        txn.commit();
        return s;
    });
}

std::string SimMachine::codePage() {
    const auto s = settings();
    return s ? s->codePage : MachineSettings{}.codePage;
}

bool SimMachine::setFault(std::string_view call, std::uint32_t code) {
    if (!knownCallName(call) || code == 0)
        return false;
    return guarded(false, [&] {
        Transaction txn(*db_, Kind::Write);
        db_->prepare("INSERT INTO faults(call, code) VALUES(?1, ?2) "
                     "ON CONFLICT(call) DO UPDATE SET code = excluded.code")
            .bind(1, call)
            .bind(2, static_cast<std::int64_t>(code))
            .run();
        txn.commit();
        return true;
    });
}

bool SimMachine::clearFaults() {
    return guarded(false, [&] {
        Transaction txn(*db_, Kind::Write);
        db_->prepare("DELETE FROM faults").run();
        txn.commit();
        return true;
    });
}

bool SimMachine::setHang(Hang hang) {
    return guarded(false, [&] {
        Transaction txn(*db_, Kind::Write);
        putSetting("hang", hangName(hang));
        txn.commit();
        return true;
    });
}

bool SimMachine::setRefuseStart(std::optional<std::uint32_t> code) {
    if (code && *code == 0)
        return false;
    return guarded(false, [&] {
        Transaction txn(*db_, Kind::Write);
        putSetting("refuse_start", code ? std::to_string(*code) : std::string("0"));
        txn.commit();
        return true;
    });
}

bool SimMachine::setTiming(Timing timing) {
    if (timing.startPendingMs < 0 || timing.stopPendingMs < 0)
        return false;
    return guarded(false, [&] {
        Transaction txn(*db_, Kind::Write);
        putSetting("start_ms", std::to_string(timing.startPendingMs));
        putSetting("stop_ms", std::to_string(timing.stopPendingMs));
        txn.commit();
        return true;
    });
}

bool SimMachine::setCodePage(std::string_view name) {
    if (name.empty())
        return false;
    return guarded(false, [&] {
        Transaction txn(*db_, Kind::Write);
        putSetting("codepage", std::string(name));
        txn.commit();
        return true;
    });
}

bool SimMachine::reset() {
    return guarded(false, [&] {
        {
            Transaction txn(*db_, Kind::Write);
            db_->exec("DELETE FROM faults; DELETE FROM services; "
                      "DELETE FROM reg_values; DELETE FROM reg_keys; "
                      "DELETE FROM settings WHERE key <> 'schema';");
            txn.commit();
        }
        handles_.clear();
        releaseAllServices();
        createSchema();
        return true;
    });
}

// --- Handles ---

const SimMachine::HandleEntry* SimMachine::findHandle(Handle handle, HandleKind kind) const {
    const auto found = handles_.find(handle);
    if (found == handles_.end() || found->second.kind != kind)
        return nullptr;
    return &found->second;
}

Handle SimMachine::addHandle(HandleEntry entry) {
    const Handle handle = nextHandle_;
    nextHandle_ += 4; // Windows' handles are multiples of four
    handles_.emplace(handle, entry);
    return handle;
}

// Other instances see one hold per service, however many handles this one has open to it.
void SimMachine::holdService(std::int64_t id) {
    auto& count = holds_[id];
    if (count == 0 && locks_) {
        try {
            locks_->hold(id);
        } catch (const DbFailure&) {
            holds_.erase(id);
            throw;
        }
    }
    ++count;
}

void SimMachine::releaseService(std::int64_t id) noexcept {
    const auto found = holds_.find(id);
    if (found == holds_.end() || --found->second > 0)
        return;
    holds_.erase(found);
    if (locks_)
        locks_->release(id);
}

void SimMachine::releaseAllServices() noexcept {
    if (locks_) {
        for (const auto& [id, count] : holds_)
            locks_->release(id);
    }
    holds_.clear();
}

// --- Services ---

std::optional<std::int64_t> SimMachine::findServiceId(std::u16string_view name) {
    auto& stmt = db_->prepare("SELECT id FROM services WHERE name_key = ?1");
    stmt.bind(1, foldedKey(name));
    if (!stmt.step())
        return std::nullopt;
    const std::int64_t id = stmt.integer(0);
    stmt.reset();
    return id;
}

std::optional<ServiceInfo> SimMachine::loadService(std::int64_t id) {
    auto& stmt = db_->prepare(
        "SELECT name, display, type, start_type, error_control, path, grp, tag, deps, account, "
        "state, since_ms, pending_ms, exit_code, deleted FROM services WHERE id = ?1");
    stmt.bind(1, id);
    if (!stmt.step())
        return std::nullopt;
    ServiceInfo info;
    info.name = utf16(stmt.text(0));
    info.config.displayName = utf16(stmt.text(1));
    info.config.serviceType = static_cast<std::uint32_t>(stmt.integer(2));
    info.config.startType = static_cast<std::uint32_t>(stmt.integer(3));
    info.config.errorControl = static_cast<std::uint32_t>(stmt.integer(4));
    info.config.binaryPath = utf16(stmt.text(5));
    if (const auto group = stmt.optionalText(6))
        info.config.loadOrderGroup = utf16(*group);
    info.config.tag = static_cast<std::uint32_t>(stmt.integer(7));
    if (const auto deps = stmt.optionalText(8))
        info.config.dependencies = utf16(*deps);
    info.config.startName = utf16(stmt.text(9));
    const RunRecord run{static_cast<std::uint32_t>(stmt.integer(10)), stmt.integer(11),
                        stmt.integer(12)};
    info.win32ExitCode = static_cast<std::uint32_t>(stmt.integer(13));
    info.markedForDelete = stmt.integer(14) != 0;
    stmt.reset();
    info.state = effectiveState(run, clock_.nowMs(), currentHang());
    return info;
}

void SimMachine::setRun(std::int64_t id, std::uint32_t state, std::int64_t pendingMs,
                        std::uint32_t exitCode) {
    db_->prepare("UPDATE services SET state = ?2, since_ms = ?3, pending_ms = ?4, exit_code = ?5 "
                 "WHERE id = ?1")
        .bind(1, id)
        .bind(2, static_cast<std::int64_t>(state))
        .bind(3, clock_.nowMs())
        .bind(4, pendingMs)
        .bind(5, static_cast<std::int64_t>(exitCode))
        .run();
}

void SimMachine::fillStatus(const ServiceInfo& info, ServiceStatus& status) {
    status = {};
    status.serviceType = info.config.serviceType;
    status.currentState = info.state;
    status.controlsAccepted = info.state == scm::kRunning ? scm::kAcceptStop : 0;
    status.win32ExitCode = info.state == scm::kStopped ? info.win32ExitCode : 0;
    if (info.state == scm::kStartPending || info.state == scm::kStopPending) {
        status.checkPoint = kPendingCheckPoint;
        status.waitHint = kPendingWaitHintMs;
    }
}

std::optional<std::int64_t> SimMachine::lookUpService(std::u16string_view name) {
    Transaction txn(*db_, Kind::Read);
    const auto id = findServiceId(name);
    txn.commit();
    return id;
}

// Services marked for delete that have stopped and that no handle of this instance holds, for
// which keep(id) says no other holds them either.
template <typename Keep> std::vector<std::int64_t> SimMachine::vanishedServices(Keep keep) {
    std::vector<std::int64_t> stopped;
    const Hang hang = currentHang();
    const std::int64_t now = clock_.nowMs();
    auto& stmt =
        db_->prepare("SELECT id, state, since_ms, pending_ms FROM services WHERE deleted <> 0");
    while (stmt.step()) {
        const RunRecord run{static_cast<std::uint32_t>(stmt.integer(1)), stmt.integer(2),
                            stmt.integer(3)};
        const std::int64_t id = stmt.integer(0);
        if (effectiveState(run, now, hang) == scm::kStopped && !holds_.contains(id))
            stopped.push_back(id);
    }
    std::erase_if(stopped, [&](std::int64_t id) { return !keep(id); });
    return stopped;
}

// A service marked for delete vanishes, with its registry key, once it has stopped and no
// handle in any process holds it. Looked for before every call that finds services by name, and
// after a handle closes; only when one has gone is the file written.
void SimMachine::collectVanished() {
    const auto unheld = [&](std::int64_t id) { return !locks_ || !locks_->heldElsewhere(id); };
    {
        Transaction look(*db_, Kind::Read);
        const bool due = !vanishedServices(unheld).empty();
        look.commit();
        if (!due)
            return;
    }
    Claims claims(locks_.get()); // outlives the transaction
    Transaction txn(*db_, Kind::Write);
    for (const auto id : vanishedServices([&](std::int64_t id) { return claims.take(id); }))
        removeService(id);
    txn.commit();
}

void SimMachine::removeService(std::int64_t id) {
    auto& name = db_->prepare("SELECT name FROM services WHERE id = ?1");
    name.bind(1, id);
    std::optional<std::u16string> serviceName;
    if (name.step()) {
        serviceName = utf16(name.text(0));
        name.reset();
    }
    db_->prepare("DELETE FROM services WHERE id = ?1").bind(1, id).run();
    if (serviceName) {
        if (const std::int64_t key = serviceKeyId(*serviceName, false); key != 0)
            deleteKeyTree(key);
    }
}

HandleResult SimMachine::OpenSCManager(const std::optional<std::u16string>& machineName,
                                       const std::optional<std::u16string>& databaseName,
                                       std::uint32_t desiredAccess) {
    return guarded(HandleResult{0, kServiceDatabaseLocked}, [&]() -> HandleResult {
        Transaction txn(*db_, Kind::Read);
        if (const auto fault = faultFor("OpenSCManager"))
            return {0, *fault};
        txn.commit();
        if (machineName && !isLocalMachine(*machineName))
            return {0, kRpcServerUnavailable};
        if (databaseName && !equalsIgnoreCase(*databaseName, u"ServicesActive"))
            return {0, kDatabaseDoesNotExist};
        return {addHandle({HandleKind::Manager, mapManagerAccess(desiredAccess), 0}), 0};
    });
}

HandleResult SimMachine::OpenService(Handle manager, const std::u16string& serviceName,
                                     std::uint32_t desiredAccess) {
    return guarded(HandleResult{0, kServiceDatabaseLocked}, [&]() -> HandleResult {
        collectVanished();
        std::optional<std::int64_t> id;
        {
            Transaction txn(*db_, Kind::Read);
            if (const auto fault = faultFor("OpenService"))
                return {0, *fault};
            if (!findHandle(manager, HandleKind::Manager))
                return {0, err::kInvalidHandle};
            if (!validServiceName(serviceName))
                return {0, err::kInvalidName};
            id = findServiceId(serviceName);
            txn.commit();
        }
        // Held first, then looked up again: had another instance removed it meanwhile, the
        // second look sees that, since a remover lets go only once the removal is stored. A
        // service this instance holds already, or one nobody else can see, cannot go.
        while (id) {
            const bool mayHaveGone = locks_ && !holds_.contains(*id);
            holdService(*id);
            std::optional<std::int64_t> now = id;
            try {
                if (mayHaveGone)
                    now = lookUpService(serviceName);
            } catch (const DbFailure&) {
                releaseService(*id);
                throw;
            }
            if (now == id)
                return {addHandle({HandleKind::Service, mapServiceAccess(desiredAccess), *id}), 0};
            releaseService(*id);
            id = now;
        }
        return {0, err::kServiceDoesNotExist};
    });
}

// The service behind a handle with the access the call needs, or the call's error.
SimMachine::ServiceLookup SimMachine::serviceFor(Handle handle, std::uint32_t neededAccess) {
    const HandleEntry* entry = findHandle(handle, HandleKind::Service);
    if (!entry)
        return {std::nullopt, 0, err::kInvalidHandle};
    if ((entry->access & neededAccess) != neededAccess)
        return {std::nullopt, 0, err::kAccessDenied};
    auto info = loadService(entry->id);
    if (!info) // the machine was reset under this handle
        return {std::nullopt, 0, err::kInvalidHandle};
    return {std::move(info), entry->id, 0};
}

CallResult SimMachine::QueryServiceStatus(Handle service, ServiceStatus& status) {
    return guarded(CallResult{false, kServiceDatabaseLocked}, [&]() -> CallResult {
        Transaction txn(*db_, Kind::Read);
        if (const auto fault = faultFor("QueryServiceStatus"))
            return {false, *fault};
        const auto found = serviceFor(service, scm::kServiceQueryStatus);
        if (!found.info)
            return {false, found.error};
        txn.commit();
        fillStatus(*found.info, status);
        return {true, 0};
    });
}

CallResult SimMachine::QueryServiceConfig(Handle service, std::span<std::byte> buffer,
                                          std::uint32_t& bytesNeeded) {
    return guarded(CallResult{false, kServiceDatabaseLocked}, [&]() -> CallResult {
        Transaction txn(*db_, Kind::Read);
        if (const auto fault = faultFor("QueryServiceConfig"))
            return {false, *fault};
        const auto found = serviceFor(service, scm::kServiceQueryConfig);
        if (!found.info)
            return {false, found.error};
        txn.commit();
        bytesNeeded = queryConfigSize(found.info->config);
        if (buffer.size() < bytesNeeded)
            return {false, err::kInsufficientBuffer};
        // Callers never read the record; the fixed part is filled for a debugger's sake.
        const ServiceConfig& c = found.info->config;
        const std::uint32_t fixed[] = {
            c.serviceType, c.startType, c.errorControl, 0, 0, c.tag, 0, 0, 0};
        std::fill(buffer.begin(), buffer.end(), std::byte{0});
        std::memcpy(buffer.data(), fixed, sizeof fixed);
        return {true, 0};
    });
}

CallResult SimMachine::StartService(Handle service, std::span<const std::u16string>) {
    return guarded(CallResult{false, kServiceDatabaseLocked}, [&]() -> CallResult {
        Transaction txn(*db_, Kind::Write);
        if (const auto fault = faultFor("StartService"))
            return {false, *fault};
        const auto found = serviceFor(service, scm::kServiceStart);
        if (!found.info)
            return {false, found.error};
        const ServiceInfo& info = *found.info;
        if (info.markedForDelete)
            return {false, err::kServiceMarkedForDelete};
        if (info.config.startType == scm::kDisabled)
            return {false, err::kServiceDisabled};
        if (info.state != scm::kStopped)
            return {false, err::kServiceAlreadyRunning};
        // The program is looked for on this machine's own file system.
        if (!findProgram(info.config.binaryPath, regularFileExists))
            return {false, err::kFileNotFound};
        const MachineSettings s = loadSettings();
        if (s.refuseStart)
            return {false, *s.refuseStart};
        setRun(found.id, scm::kStartPending, s.timing.startPendingMs, 0);
        txn.commit();
        return {true, 0};
    });
}

CallResult SimMachine::ControlService(Handle service, std::uint32_t control,
                                      ServiceStatus& status) {
    return guarded(CallResult{false, kServiceDatabaseLocked}, [&]() -> CallResult {
        Transaction txn(*db_, Kind::Write);
        if (const auto fault = faultFor("ControlService"))
            return {false, *fault};
        std::uint32_t needed = 0;
        if (control == scm::kControlStop)
            needed = scm::kServiceStop;
        else if (control == scm::kControlPause || control == scm::kControlContinue)
            needed = scm::kServicePauseContinue;
        else if (control == scm::kControlInterrogate)
            needed = scm::kServiceInterrogate;
        else if (control >= scm::kFirstUserControl && control <= scm::kLastUserControl)
            needed = scm::kServiceUserDefinedControl;
        else
            return {false, err::kInvalidParameter};
        auto found = serviceFor(service, needed);
        if (!found.info)
            return {false, found.error};
        ServiceInfo& info = *found.info;
        const bool pending = info.state == scm::kStartPending || info.state == scm::kStopPending;
        std::uint32_t error = 0;
        if (info.state == scm::kStopped)
            error = err::kServiceNotActive;
        else if (pending && control != scm::kControlInterrogate)
            error = err::kServiceCannotAcceptCtrl;
        else if (control == scm::kControlPause || control == scm::kControlContinue)
            error = kInvalidServiceControl; // the service accepts no pause
        else if (control == scm::kControlStop) {
            setRun(found.id, scm::kStopPending, loadSettings().timing.stopPendingMs, 0);
            info.state = scm::kStopPending;
        }
        txn.commit();
        fillStatus(info, status);
        return {error == 0, error};
    });
}

CallResult SimMachine::DeleteService(Handle service) {
    return guarded(CallResult{false, kServiceDatabaseLocked}, [&]() -> CallResult {
        Transaction txn(*db_, Kind::Write);
        if (const auto fault = faultFor("DeleteService"))
            return {false, *fault};
        const auto found = serviceFor(service, scm::kDelete);
        if (!found.info)
            return {false, found.error};
        if (found.info->markedForDelete)
            return {false, err::kServiceMarkedForDelete};
        db_->prepare("UPDATE services SET deleted = 1 WHERE id = ?1").bind(1, found.id).run();
        txn.commit();
        return {true, 0};
    });
}

HandleResult SimMachine::CreateService(const CreateServiceArgs& args) {
    return guarded(HandleResult{0, kServiceDatabaseLocked}, [&]() -> HandleResult {
        collectVanished();
        Transaction txn(*db_, Kind::Write);
        if (const auto fault = faultFor("CreateService"))
            return {0, *fault};
        const HandleEntry* manager = findHandle(args.manager, HandleKind::Manager);
        if (!manager)
            return {0, err::kInvalidHandle};
        if ((manager->access & scm::kManagerCreateService) == 0)
            return {0, err::kAccessDenied};
        if (!validServiceName(args.serviceName))
            return {0, err::kInvalidName};

        const std::uint32_t baseType = args.serviceType & ~scm::kInteractiveProcess;
        const bool interactive = (args.serviceType & scm::kInteractiveProcess) != 0;
        const bool win32 = baseType == scm::kWin32OwnProcess || baseType == scm::kWin32ShareProcess;
        const bool driver = baseType == scm::kKernelDriver || baseType == scm::kFileSystemDriver;
        const bool hasGroup = args.loadOrderGroup && !args.loadOrderGroup->empty();
        const std::u16string account = args.serviceStartName && !args.serviceStartName->empty()
                                           ? *args.serviceStartName
                                           : std::u16string(win32 ? u"LocalSystem" : u"");
        if ((!win32 && !driver) || (interactive && !win32) || args.startType > scm::kDisabled ||
            (args.startType < scm::kAutoStart && !driver) ||
            args.errorControl > scm::kErrorCritical || args.binaryPathName.empty() ||
            (args.tagId && !hasGroup) ||
            (interactive && !equalsIgnoreCase(account, u"LocalSystem")))
            return {0, err::kInvalidParameter};

        const std::u16string display =
            args.displayName && !args.displayName->empty() ? *args.displayName : args.serviceName;
        const std::string nameKey = foldedKey(args.serviceName);
        const std::string displayKey = foldedKey(display);
        {
            auto& same = db_->prepare("SELECT deleted FROM services WHERE name_key = ?1");
            same.bind(1, nameKey);
            if (same.step()) {
                const bool deleted = same.integer(0) != 0;
                same.reset();
                return {0, deleted ? err::kServiceMarkedForDelete : err::kServiceExists};
            }
            // Names and display names share one space: neither may repeat another service's.
            auto& clash = db_->prepare("SELECT 1 FROM services WHERE display_key = ?1 OR "
                                       "display_key = ?2 OR name_key = ?2");
            clash.bind(1, nameKey).bind(2, displayKey);
            if (clash.step()) {
                clash.reset();
                return {0, kDuplicateServiceName};
            }
        }

        std::uint32_t tag = 0;
        if (args.tagId) {
            auto& highest = db_->prepare("SELECT COALESCE(MAX(tag), 0) FROM services WHERE grp "
                                         "IS NOT NULL AND lower(grp) = lower(?1)");
            highest.bind(1, utf8(*args.loadOrderGroup));
            highest.step();
            tag = static_cast<std::uint32_t>(highest.integer(0)) + 1;
            highest.reset();
        }
        ServiceInfo info;
        info.name = args.serviceName;
        info.config.serviceType = args.serviceType;
        info.config.startType = args.startType;
        info.config.errorControl = args.errorControl;
        info.config.binaryPath = args.binaryPathName;
        if (args.loadOrderGroup)
            info.config.loadOrderGroup = args.loadOrderGroup;
        info.config.tag = tag;
        if (args.dependencies) {
            std::u16string deps = *args.dependencies;
            while (!deps.empty() && deps.back() == u'\0')
                deps.pop_back();
            if (!deps.empty())
                info.config.dependencies = deps;
        }
        info.config.startName = account;
        info.config.displayName = display;
        info.win32ExitCode = kServiceNeverStarted;

        auto& insert = db_->prepare(
            "INSERT INTO services(name, name_key, display, display_key, type, start_type, "
            "error_control, path, grp, tag, deps, account, state, since_ms, pending_ms, "
            "exit_code) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 1, ?13, 0, ?14)");
        insert.bind(1, utf8(info.name)).bind(2, nameKey).bind(3, utf8(display)).bind(4, displayKey);
        insert.bind(5, static_cast<std::int64_t>(info.config.serviceType))
            .bind(6, static_cast<std::int64_t>(info.config.startType))
            .bind(7, static_cast<std::int64_t>(info.config.errorControl))
            .bind(8, utf8(info.config.binaryPath));
        if (info.config.loadOrderGroup)
            insert.bind(9, utf8(*info.config.loadOrderGroup));
        else
            insert.bindNull(9);
        insert.bind(10, static_cast<std::int64_t>(tag));
        if (info.config.dependencies)
            insert.bind(11, utf8(*info.config.dependencies));
        else
            insert.bindNull(11);
        insert.bind(12, utf8(account))
            .bind(13, clock_.nowMs())
            .bind(14, static_cast<std::int64_t>(kServiceNeverStarted));
        insert.run();
        const std::int64_t id = db_->lastInsertId();

        // The manager writes the service's key afresh; values left there earlier are gone.
        const std::int64_t key = serviceKeyId(info.name, true);
        db_->prepare("DELETE FROM reg_values WHERE key_id = ?1").bind(1, key).run();
        writeServiceValues(key, info);

        holdService(id);
        try {
            txn.commit();
        } catch (const DbFailure&) {
            releaseService(id);
            throw;
        }
        if (args.tagId)
            *args.tagId = tag;
        return {addHandle({HandleKind::Service, mapServiceAccess(args.desiredAccess), id}), 0};
    });
}

CallResult SimMachine::CloseServiceHandle(Handle handle) {
    const auto found = handles_.find(handle);
    if (found == handles_.end() || found->second.kind == HandleKind::Key)
        return {false, err::kInvalidHandle};
    const HandleEntry entry = found->second;
    handles_.erase(found);
    if (entry.kind == HandleKind::Service) {
        releaseService(entry.id);
        try {
            collectVanished();
        } catch (const DbFailure& failure) {
            // The handle is closed all the same; the next look at the machine removes the
            // service, should this have been its last handle.
            lastStoreError_ = failure.message;
        }
    }
    return {true, 0};
}

// --- Registry ---

std::optional<std::int64_t> SimMachine::walkKey(std::int64_t from, std::u16string_view path,
                                                bool create, bool* created) {
    std::int64_t current = from;
    if (created)
        *created = false;
    for (const auto part : splitPath(path)) {
        auto& find = db_->prepare("SELECT id FROM reg_keys WHERE parent = ?1 AND name_key = ?2");
        find.bind(1, current).bind(2, foldedKey(part));
        if (find.step()) {
            current = find.integer(0);
            find.reset();
            if (created)
                *created = false;
            continue;
        }
        if (!create)
            return std::nullopt;
        db_->prepare("INSERT INTO reg_keys(parent, name, name_key) VALUES(?1, ?2, ?3)")
            .bind(1, current)
            .bind(2, utf8(part))
            .bind(3, foldedKey(part))
            .run();
        current = db_->lastInsertId();
        if (created)
            *created = true;
    }
    return current;
}

std::int64_t SimMachine::serviceKeyId(const std::u16string& name, bool create) {
    const auto hklm = walkKey(0, u"HKEY_LOCAL_MACHINE", create, nullptr);
    if (!hklm)
        return 0;
    const auto key = walkKey(*hklm, std::u16string(kServicesPath) + u"\\" + name, create, nullptr);
    return key.value_or(0);
}

void SimMachine::deleteKeyTree(std::int64_t keyId) {
    std::vector<std::int64_t> pending{keyId};
    while (!pending.empty()) {
        const std::int64_t id = pending.back();
        pending.pop_back();
        auto& children = db_->prepare("SELECT id FROM reg_keys WHERE parent = ?1");
        children.bind(1, id);
        while (children.step())
            pending.push_back(children.integer(0));
        db_->prepare("DELETE FROM reg_values WHERE key_id = ?1").bind(1, id).run();
        db_->prepare("DELETE FROM reg_keys WHERE id = ?1").bind(1, id).run();
    }
}

void SimMachine::setValue(std::int64_t keyId, std::u16string_view name, std::uint32_t type,
                          std::u16string_view data) {
    // An existing value keeps its place in the key's listing.
    db_->prepare("INSERT INTO reg_values(key_id, name, name_key, type, data) "
                 "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key_id, name_key) DO UPDATE SET "
                 "type = excluded.type, data = excluded.data")
        .bind(1, keyId)
        .bind(2, utf8(name))
        .bind(3, foldedKey(name))
        .bind(4, static_cast<std::int64_t>(type))
        .bind(5, utf8(data))
        .run();
}

void SimMachine::writeServiceValues(std::int64_t keyId, const ServiceInfo& info) {
    using reg::kDword, reg::kExpandSz, reg::kMultiSz, reg::kSz;
    const auto number = [](std::uint32_t v) { return utf16(std::to_string(v)); };
    setValue(keyId, u"Type", kDword, number(info.config.serviceType));
    setValue(keyId, u"Start", kDword, number(info.config.startType));
    setValue(keyId, u"ErrorControl", kDword, number(info.config.errorControl));
    setValue(keyId, u"ImagePath", kExpandSz, info.config.binaryPath);
    setValue(keyId, u"DisplayName", kSz, info.config.displayName);
    if (!info.config.startName.empty())
        setValue(keyId, u"ObjectName", kSz, info.config.startName);
    if (info.config.loadOrderGroup)
        setValue(keyId, u"Group", kSz, *info.config.loadOrderGroup);
    if (info.config.tag != 0)
        setValue(keyId, u"Tag", kDword, number(info.config.tag));
    if (info.config.dependencies)
        setValue(keyId, u"DependOnService", kMultiSz, *info.config.dependencies);
}

std::int64_t SimMachine::predefinedKeyId(RegKey root) {
    for (const auto& predefined : kPredefinedKeys) {
        if (predefined.handle == root)
            return walkKey(0, predefined.name, false, nullptr).value_or(0);
    }
    return 0;
}

// The key a handle stands for: a predefined root (full access) or a key this instance opened.
std::optional<std::int64_t> SimMachine::keyFromHandle(RegKey key, std::uint32_t neededAccess,
                                                      std::int32_t& error) {
    if (const std::int64_t root = predefinedKeyId(key); root != 0)
        return root;
    const HandleEntry* entry = findHandle(key, HandleKind::Key);
    if (!entry) {
        error = static_cast<std::int32_t>(err::kInvalidHandle);
        return std::nullopt;
    }
    if ((entry->access & neededAccess) != neededAccess) {
        error = static_cast<std::int32_t>(err::kAccessDenied);
        return std::nullopt;
    }
    auto& exists = db_->prepare("SELECT 1 FROM reg_keys WHERE id = ?1");
    exists.bind(1, entry->id);
    if (!exists.step()) {
        error = static_cast<std::int32_t>(kKeyDeleted);
        return std::nullopt;
    }
    exists.reset();
    return entry->id;
}

std::int32_t SimMachine::RegOpenKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t,
                                      std::uint32_t desiredAccess, RegKey& result) {
    result = 0;
    return guarded(static_cast<std::int32_t>(kRegistryIoFailed), [&]() -> std::int32_t {
        collectVanished();
        Transaction txn(*db_, Kind::Read);
        if (const auto fault = faultFor("RegOpenKeyEx"))
            return static_cast<std::int32_t>(*fault);
        std::int32_t error = 0;
        const auto from = keyFromHandle(root, 0, error);
        if (!from)
            return error;
        const auto key = walkKey(*from, subKey, false, nullptr);
        if (!key)
            return static_cast<std::int32_t>(err::kFileNotFound);
        txn.commit();
        result = addHandle({HandleKind::Key, mapKeyAccess(desiredAccess), *key});
        return 0;
    });
}

std::int32_t SimMachine::RegCreateKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t,
                                        const std::optional<std::u16string>&, std::uint32_t,
                                        std::uint32_t desiredAccess, const SecurityAttributes*,
                                        RegKey& result, std::uint32_t* disposition) {
    result = 0;
    return guarded(static_cast<std::int32_t>(kRegistryIoFailed), [&]() -> std::int32_t {
        collectVanished();
        Transaction txn(*db_, Kind::Write);
        if (const auto fault = faultFor("RegCreateKeyEx"))
            return static_cast<std::int32_t>(*fault);
        std::int32_t error = 0;
        const auto from = keyFromHandle(root, 0, error);
        if (!from)
            return error;
        const auto parts = splitPath(subKey);
        if (std::any_of(parts.begin(), parts.end(),
                        [](auto p) { return p.size() > kMaxKeyNameLength; }))
            return static_cast<std::int32_t>(err::kInvalidParameter);
        // Windows keeps the hive's top level to itself.
        if (!parts.empty() && predefinedKeyId(root) != 0 &&
            !walkKey(*from, parts.front(), false, nullptr))
            return static_cast<std::int32_t>(err::kAccessDenied);
        bool created = false;
        const auto key = walkKey(*from, subKey, true, &created);
        txn.commit();
        result = addHandle({HandleKind::Key, mapKeyAccess(desiredAccess), *key});
        if (disposition)
            *disposition = created ? reg::kCreatedNewKey : reg::kOpenedExistingKey;
        return 0;
    });
}

std::int32_t SimMachine::RegSetValueEx(RegKey key, const std::optional<std::u16string>& valueName,
                                       std::uint32_t, std::uint32_t type,
                                       const std::u16string& data) {
    return guarded(static_cast<std::int32_t>(kRegistryIoFailed), [&]() -> std::int32_t {
        Transaction txn(*db_, Kind::Write);
        if (const auto fault = faultFor("RegSetValueEx"))
            return static_cast<std::int32_t>(*fault);
        std::int32_t error = 0;
        const auto id = keyFromHandle(key, reg::kKeySetValue, error);
        if (!id)
            return error;
        // Only text types can be told through this port.
        if (type != reg::kSz && type != reg::kExpandSz && type != reg::kMultiSz)
            return static_cast<std::int32_t>(err::kInvalidParameter);
        const std::u16string name = valueName.value_or(u"");
        if (name.size() > kMaxValueNameLength)
            return static_cast<std::int32_t>(err::kInvalidParameter);
        setValue(*id, name, type, data);
        txn.commit();
        return 0;
    });
}

// --- File system ---

FileLengthResult SimMachine::FileLength(const std::u16string& path) {
    return guarded(FileLengthResult{std::nullopt, kServiceDatabaseLocked},
                   [&]() -> FileLengthResult {
                       {
                           Transaction txn(*db_, Kind::Read);
                           if (const auto fault = faultFor("FileLength"))
                               return {std::nullopt, *fault};
                           txn.commit();
                       }
                       if (path.find(u'\0') != std::u16string::npos)
                           return {std::nullopt, err::kInvalidName};
                       struct stat info {};
                       if (::stat(utf8(path).c_str(), &info) != 0) {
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
                   });
}

// --- Looking at the machine ---

std::optional<std::vector<ServiceInfo>> SimMachine::services() {
    using Result = std::optional<std::vector<ServiceInfo>>;
    return guarded(Result(), [&]() -> Result {
        collectVanished();
        Transaction txn(*db_, Kind::Read);
        std::vector<std::int64_t> ids;
        auto& stmt = db_->prepare("SELECT id FROM services ORDER BY name_key");
        while (stmt.step())
            ids.push_back(stmt.integer(0));
        std::vector<ServiceInfo> list;
        for (const auto id : ids) {
            if (auto info = loadService(id))
                list.push_back(std::move(*info));
        }
        txn.commit();
        return list;
    });
}

std::optional<ServiceInfo> SimMachine::service(std::u16string_view name) {
    using Result = std::optional<ServiceInfo>;
    return guarded(Result(), [&]() -> Result {
        collectVanished();
        Transaction txn(*db_, Kind::Read);
        const auto id = findServiceId(name);
        Result info = id ? loadService(*id) : std::nullopt;
        txn.commit();
        return info;
    });
}

std::optional<RegistryKeyListing> SimMachine::registryKey(std::u16string_view path) {
    using Result = std::optional<RegistryKeyListing>;
    return guarded(Result(), [&]() -> Result {
        collectVanished();
        Transaction txn(*db_, Kind::Read);
        auto parts = splitPath(path);
        if (parts.empty())
            return std::nullopt;
        std::u16string rootName;
        for (const auto& predefined : kPredefinedKeys) {
            if (equalsIgnoreCase(parts.front(), predefined.name) ||
                equalsIgnoreCase(parts.front(), predefined.shortName))
                rootName = predefined.name;
        }
        if (rootName.empty())
            return std::nullopt;
        RegistryKeyListing listing;
        listing.path = rootName;
        std::int64_t current = walkKey(0, rootName, false, nullptr).value_or(0);
        for (std::size_t i = 1; i < parts.size() && current != 0; ++i) {
            auto& find =
                db_->prepare("SELECT id, name FROM reg_keys WHERE parent = ?1 AND name_key = ?2");
            find.bind(1, current).bind(2, foldedKey(parts[i]));
            if (!find.step())
                return std::nullopt;
            current = find.integer(0);
            listing.path += u"\\" + utf16(find.text(1));
            find.reset();
        }
        if (current == 0)
            return std::nullopt;
        auto& values = db_->prepare(
            "SELECT name, type, data FROM reg_values WHERE key_id = ?1 ORDER BY rowid");
        values.bind(1, current);
        while (values.step()) {
            listing.values.push_back({utf16(values.text(0)),
                                      static_cast<std::uint32_t>(values.integer(1)),
                                      utf16(values.text(2))});
        }
        auto& keys = db_->prepare("SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name_key");
        keys.bind(1, current);
        while (keys.step())
            listing.subKeys.push_back(utf16(keys.text(0)));
        txn.commit();
        return listing;
    });
}

} // namespace vc::sim
