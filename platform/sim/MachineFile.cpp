// The machine file's tables: how the settings, the faults and the services are laid out in
// them, and read back into records.
#include "platform/sim/MachineFile.h"

#include "platform/Text.h"
#include "platform/sim/NameKeys.h"
#include "platform/sim/RegistryTable.h"
#include "platform/sim/SqliteDb.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace vc::sim {

namespace {

// Stored as text under the schema key; writeSchema upgrades a file stamped "1" and refuses any
// other value that differs.
constexpr int kSchemaVersion = 2;

// The settings table's keys.
constexpr std::string_view kSchemaKey = "schema";
// Each setting is one row of the settings table; a key with no row reads back as the
// MachineSettings default.
constexpr std::string_view kStartMsKey = "start_ms";
constexpr std::string_view kStopMsKey = "stop_ms";
constexpr std::string_view kHangKey = "hang";
constexpr std::string_view kRefuseStartKey = "refuse_start";
constexpr std::string_view kCodePageKey = "codepage";

// How the settings table names each hang.
struct HangName {
    Hang hang;
    std::string_view name;
};
// The one table both directions use, so a name hangName writes is one hangFromName reads back.
constexpr HangName kHangNames[] = {
    {Hang::None, "none"}, {Hang::Start, "start"}, {Hang::Stop, "stop"}};

// A hang missing from the table is written as "none" and so reads back as Hang::None.
std::string hangName(Hang hang) {
    for (const auto& known : kHangNames) {
        if (known.hang == hang)
            return std::string(known.name);
    }
    return "none";
}

// Anything else stored there is no hang.
Hang hangFromName(std::string_view name) {
    for (const auto& known : kHangNames) {
        if (known.name == name)
            return known.hang;
    }
    return Hang::None;
}

// The whole text must be a number: "250" gives 250, while "250ms", "" or no row gives the
// fallback. strtoll accepts leading spaces and a sign, and clamps a value beyond long long's range
// rather than failing.
std::int64_t toInt(const std::optional<std::string>& text, std::int64_t fallback) {
    if (!text || text->empty())
        return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    return *end == '\0' ? value : fallback;
}

std::optional<std::string> readSetting(Db& db, std::string_view key) {
    // The value is copied out of the row before the reset, since text(0) reads the current row.
    auto& stmt = db.prepare("SELECT value FROM settings WHERE key = ?1");
    stmt.bind(1, key);
    if (!stmt.step())
        return std::nullopt;
    std::string value = stmt.text(0);
    stmt.reset();
    return value;
}

void writeSetting(Db& db, std::string_view key, const std::string& value) {
    // An upsert, so each key keeps exactly one row and a later write replaces the value.
    db.prepare("INSERT INTO settings(key, value) VALUES(?1, ?2) "
               "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, value)
        .run();
}

// The columns readServices takes, in its order.
enum ServiceColumn {
    // These must stay in the order of readServices' SELECT list; a new column goes in both at the
    // same place.
    kId,
    kName,
    kDisplay,
    kType,
    kStartType,
    kErrorControl,
    kPath,
    kGroup,
    kTag,
    kDependencies,
    kAccount,
    kState,
    kSinceMs,
    kPendingMs,
    kExitCode,
    kDeleted,
};

// Keeps the low 32 bits of the stored integer; values written from the uint32 fields come back
// unchanged.
std::uint32_t number(const Statement& row, int column) {
    return static_cast<std::uint32_t>(row.integer(column));
}

ServiceRecord serviceFromRow(const Statement& row) {
    ServiceRecord service;
    service.id = row.integer(kId);
    service.name = fromUtf8(row.text(kName));
    ServiceConfig& config = service.config;
    config.displayName = fromUtf8(row.text(kDisplay));
    config.serviceType = number(row, kType);
    config.startType = number(row, kStartType);
    config.errorControl = number(row, kErrorControl);
    config.binaryPath = fromUtf8(row.text(kPath));
    // A NULL column leaves the optional empty, which is not the same as an empty string.
    if (const auto group = row.optionalText(kGroup))
        config.loadOrderGroup = fromUtf8(*group);
    config.tag = number(row, kTag);
    if (const auto deps = row.optionalText(kDependencies))
        config.dependencies = fromUtf8(*deps);
    config.startName = fromUtf8(row.text(kAccount));
    service.run = {number(row, kState), row.integer(kSinceMs), row.integer(kPendingMs)};
    service.exitCode = number(row, kExitCode);
    service.markedForDelete = row.integer(kDeleted) != 0;
    return service;
}

// None binds NULL, so serviceFromRow reads it back as none again.
void bindText(Statement& stmt, int index, const std::optional<std::u16string>& text) {
    if (text)
        stmt.bind(index, toUtf8(*text));
    else
        stmt.bindNull(index);
}

} // namespace

void writeSchema(Db& db) {
    // IF NOT EXISTS lets this run on a new or an existing file without touching rows already
    // there. name_key is UNIQUE, so two names that fold alike cannot both be stored; display_key
    // is not, and nameUse keeps display names apart.
    db.exec(R"sql(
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
    const std::string current = std::to_string(kSchemaVersion);
    const auto stored = readSetting(db, kSchemaKey);
    // A file with no schema row is new and is stamped with the current version.
    if (!stored) {
        writeSetting(db, kSchemaKey, current);
    } else if (*stored == "1") {
        // Version 1 kept open handles as rows, written at every open and close.
        db.exec("DROP TABLE IF EXISTS handles");
        writeSetting(db, kSchemaKey, current);
    } else if (*stored != current) {
        // The error number is 0 because no system call failed.
        throw DbFailure{0, "the machine file has schema " + *stored + ", this program knows " +
                               current};
    }
    // Runs on every open, after the tables exist.
    createBaseKeys(db);
}

void emptyMachine(Db& db) {
    // The schema row is kept, so writeSchema below finds the current version and only recreates
    // the registry's base keys. Removing the other settings makes readSettings fall back to its
    // defaults.
    db.exec("DELETE FROM faults; DELETE FROM services; DELETE FROM reg_values; "
            "DELETE FROM reg_keys; DELETE FROM settings WHERE key <> 'schema';");
    writeSchema(db);
}

// --- Settings and faults ---

MachineSettings readSettings(Db& db) {
    // std::less<> lets the lookup below take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> stored;
    auto& rows = db.prepare("SELECT key, value FROM settings");
    while (rows.step())
        stored[rows.text(0)] = rows.text(1);
    const auto value = [&](std::string_view key) -> std::optional<std::string> {
        const auto found = stored.find(key);
        if (found == stored.end())
            return std::nullopt;
        return found->second;
    };
    MachineSettings s;
    // Each timing falls back to MachineSettings' own default when its row is missing or not a
    // number.
    s.timing.startPendingMs = toInt(value(kStartMsKey), s.timing.startPendingMs);
    s.timing.stopPendingMs = toInt(value(kStopMsKey), s.timing.stopPendingMs);
    s.hang = hangFromName(value(kHangKey).value_or(""));
    // A stored 0, which writeRefuseStart writes for none, or text that is not a number leaves
    // refuseStart at its default.
    if (const std::int64_t refuse = toInt(value(kRefuseStartKey), 0); refuse != 0)
        s.refuseStart = static_cast<std::uint32_t>(refuse);
    s.codePage = value(kCodePageKey).value_or(s.codePage);
    auto& faults = db.prepare("SELECT call, code FROM faults");
    while (faults.step())
        s.faults[faults.text(0)] = static_cast<std::uint32_t>(faults.integer(1));
    return s;
}

void writeTiming(Db& db, Timing timing) {
    writeSetting(db, kStartMsKey, std::to_string(timing.startPendingMs));
    writeSetting(db, kStopMsKey, std::to_string(timing.stopPendingMs));
}

void writeHang(Db& db, Hang hang) {
    writeSetting(db, kHangKey, hangName(hang));
}

void writeRefuseStart(Db& db, std::optional<std::uint32_t> code) {
    // None is stored as "0", which readSettings reads back as no refusal.
    writeSetting(db, kRefuseStartKey, std::to_string(code.value_or(0)));
}

void writeCodePage(Db& db, std::string_view name) {
    writeSetting(db, kCodePageKey, std::string(name));
}

void writeFault(Db& db, std::string_view call, std::uint32_t code) {
    db.prepare("INSERT INTO faults(call, code) VALUES(?1, ?2) "
               "ON CONFLICT(call) DO UPDATE SET code = excluded.code")
        .bind(1, call)
        .bind(2, static_cast<std::int64_t>(code))
        .run();
}

void deleteFaults(Db& db) {
    db.prepare("DELETE FROM faults").run();
}

// --- Services ---

std::vector<ServiceRecord> readServices(Db& db) {
    // Ordering by name_key gives the folded-name order that MachineCache's services vector is
    // documented to hold.
    auto& rows = db.prepare(
        "SELECT id, name, display, type, start_type, error_control, path, grp, tag, deps, account, "
        "state, since_ms, pending_ms, exit_code, deleted FROM services ORDER BY name_key");
    std::vector<ServiceRecord> services;
    while (rows.step())
        services.push_back(serviceFromRow(rows));
    return services;
}

NameUse nameUse(Db& db, std::u16string_view name, std::u16string_view displayName) {
    const std::string nameKey = foldedKey(name);
    // The name's own folded key is checked first, so a name already in use is reported as Taken or
    // TakenMarkedForDelete, never as Clashes.
    auto& same = db.prepare("SELECT deleted FROM services WHERE name_key = ?1");
    same.bind(1, nameKey);
    if (same.step()) {
        const bool deleted = same.integer(0) != 0;
        // The statement is reset while it still has a row, before it can be prepared again.
        same.reset();
        return deleted ? NameUse::TakenMarkedForDelete : NameUse::Taken;
    }
    // The new name may not equal another's display name (?1), and the new display name may not
    // equal another's display or service name (?2). With "Spooler" shown as "Print Spooler", the
    // name "print spooler" or the display name "SPOOLER" clashes.
    auto& clash = db.prepare("SELECT 1 FROM services WHERE display_key = ?1 OR "
                             "display_key = ?2 OR name_key = ?2");
    clash.bind(1, nameKey).bind(2, foldedKey(displayName));
    if (clash.step()) {
        clash.reset();
        return NameUse::Clashes;
    }
    return NameUse::Free;
}

std::uint32_t nextTag(Db& db, std::u16string_view group) {
    // The group matches under SQLite's lower(), which folds only ASCII letters. With no tagged
    // service in the group, MAX gives NULL, COALESCE makes it 0 and the tag is 1; with tags 1 and
    // 4 it is 5.
    auto& highest = db.prepare("SELECT COALESCE(MAX(tag), 0) FROM services WHERE grp "
                               "IS NOT NULL AND lower(grp) = lower(?1)");
    highest.bind(1, toUtf8(group));
    highest.step();
    const auto tag = static_cast<std::uint32_t>(highest.integer(0)) + 1;
    highest.reset();
    return tag;
}

std::int64_t insertService(Db& db, const ServiceRecord& service) {
    const ServiceConfig& config = service.config;
    auto& insert = db.prepare(
        "INSERT INTO services(name, name_key, display, display_key, type, start_type, "
        "error_control, path, grp, tag, deps, account, state, since_ms, pending_ms, exit_code) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    // Each name is stored twice: as written, and as its folded key for the unique and clash
    // checks.
    insert.bind(1, toUtf8(service.name))
        .bind(2, foldedKey(service.name))
        .bind(3, toUtf8(config.displayName))
        .bind(4, foldedKey(config.displayName))
        .bind(5, static_cast<std::int64_t>(config.serviceType))
        .bind(6, static_cast<std::int64_t>(config.startType))
        .bind(7, static_cast<std::int64_t>(config.errorControl))
        .bind(8, toUtf8(config.binaryPath));
    bindText(insert, 9, config.loadOrderGroup);
    insert.bind(10, static_cast<std::int64_t>(config.tag));
    bindText(insert, 11, config.dependencies);
    insert.bind(12, toUtf8(config.startName))
        .bind(13, static_cast<std::int64_t>(service.run.state))
        .bind(14, service.run.sinceMs)
        .bind(15, service.run.pendingMs)
        .bind(16, static_cast<std::int64_t>(service.exitCode));
    insert.run();
    // The id SQLite gave the row's INTEGER PRIMARY KEY; deleted takes its default of 0.
    return db.lastInsertId();
}

void writeRun(Db& db, std::int64_t id, const RunRecord& run, std::uint32_t exitCode) {
    // Changes only the run columns; an id with no row changes nothing and raises no error.
    db.prepare("UPDATE services SET state = ?2, since_ms = ?3, pending_ms = ?4, exit_code = ?5 "
               "WHERE id = ?1")
        .bind(1, id)
        .bind(2, static_cast<std::int64_t>(run.state))
        .bind(3, run.sinceMs)
        .bind(4, run.pendingMs)
        .bind(5, static_cast<std::int64_t>(exitCode))
        .run();
}

void markForDelete(Db& db, std::int64_t id) {
    // The row stays, so its name is still taken and nameUse reports TakenMarkedForDelete.
    db.prepare("UPDATE services SET deleted = 1 WHERE id = ?1").bind(1, id).run();
}

void deleteService(Db& db, std::int64_t id) {
    db.prepare("DELETE FROM services WHERE id = ?1").bind(1, id).run();
}

} // namespace vc::sim
