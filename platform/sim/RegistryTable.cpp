// The registry's tree in the machine file: finding, making and removing keys, setting values,
// and the listing of a key that vcsim prints.
#include "platform/sim/RegistryTable.h"

#include "platform/Text.h"
#include "platform/sim/NameKeys.h"
#include "platform/sim/SqliteDb.h"

#include <string>

namespace vc::sim {

namespace {

// The hive under which the services folder lives; it is found and made from the tree's root, key
// 0.
constexpr std::u16string_view kHklm = u"HKEY_LOCAL_MACHINE";
constexpr std::u16string_view kServicesPath = u"SYSTEM\\CurrentControlSet\\Services";

// Names are matched by their folded form, so "software" finds a key stored as "SOFTWARE". Gives
// none when the parent has no such child.
std::optional<std::int64_t> findChild(Db& db, std::int64_t parent, std::u16string_view name) {
    auto& find = db.prepare("SELECT id FROM reg_keys WHERE parent = ?1 AND name_key = ?2");
    find.bind(1, parent).bind(2, foldedKey(name));
    if (!find.step())
        return std::nullopt;
    const std::int64_t id = find.integer(0);
    // Reset after the row is read, so the same prepared statement can be bound afresh on its next
    // use.
    find.reset();
    return id;
}

std::u16string servicePath(std::u16string_view name) {
    // With an empty name the result ends in a backslash, which splitPath drops, so the path names
    // the Services folder itself.
    return std::u16string(kServicesPath) + u"\\" + std::u16string(name);
}

} // namespace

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

std::optional<std::int64_t> findKey(Db& db, std::int64_t from, std::u16string_view path) {
    // An empty path, or one made only of separators, finds from itself.
    std::int64_t current = from;
    for (const auto part : splitPath(path)) {
        const auto child = findChild(db, current, part);
        if (!child)
            return std::nullopt;
        current = *child;
    }
    return current;
}

CreatedKey createKey(Db& db, std::int64_t from, std::u16string_view path) {
    // created stays false when the path has no parts, so the caller sees from as opened rather
    // than made.
    CreatedKey key{from, false};
    for (const auto part : splitPath(path)) {
        // Each level is looked up before it is made, so calling this on an existing path inserts
        // nothing, and running it twice gives the same id.
        if (const auto child = findChild(db, key.id, part)) {
            key = {*child, false};
            continue;
        }
        db.prepare("INSERT INTO reg_keys(parent, name, name_key) VALUES(?1, ?2, ?3)")
            .bind(1, key.id)
            .bind(2, toUtf8(part))
            .bind(3, foldedKey(part))
            .run();
        // created reports only the last level. For A\B\C with only A present, B and C are made,
        // and the result is C with created true.
        key = {db.lastInsertId(), true};
    }
    return key;
}

bool keyExists(Db& db, std::int64_t id) {
    auto& exists = db.prepare("SELECT 1 FROM reg_keys WHERE id = ?1");
    exists.bind(1, id);
    if (!exists.step())
        return false;
    exists.reset();
    return true;
}

std::optional<std::int64_t> predefinedKey(Db& db, RegKey handle) {
    for (const auto& predefined : kPredefinedKeys) {
        // A hive handle whose key is missing from the file also gives none, the same as a handle
        // that is no hive.
        if (predefined.handle == handle)
            return findKey(db, 0, predefined.name);
    }
    return std::nullopt;
}

void createBaseKeys(Db& db) {
    // createKey reuses keys that already exist, so this can run on a file that already holds them.
    for (const auto& predefined : kPredefinedKeys)
        createKey(db, 0, predefined.name);
    // The empty name makes the Services folder under HKLM, creating HKLM first if it is missing.
    createServiceKey(db, u"");
}

void deleteKeyTree(Db& db, std::int64_t id) {
    // Uses a stack rather than recursion. Each key's children are queued before the key's own row
    // and values are deleted, so every descendant is still reached after its parent is gone.
    std::vector<std::int64_t> pending{id};
    while (!pending.empty()) {
        const std::int64_t key = pending.back();
        pending.pop_back();
        auto& children = db.prepare("SELECT id FROM reg_keys WHERE parent = ?1");
        children.bind(1, key);
        while (children.step())
            pending.push_back(children.integer(0));
        deleteValues(db, key);
        db.prepare("DELETE FROM reg_keys WHERE id = ?1").bind(1, key).run();
    }
}

std::optional<std::int64_t> findServiceKey(Db& db, std::u16string_view name) {
    // No HKLM in the file means there is no service key either.
    const auto hklm = findKey(db, 0, kHklm);
    if (!hklm)
        return std::nullopt;
    return findKey(db, *hklm, servicePath(name));
}

std::int64_t createServiceKey(Db& db, std::u16string_view name) {
    // The inner call finds or makes HKLM below the root; the outer one makes each missing level of
    // the services path under it.
    return createKey(db, createKey(db, 0, kHklm).id, servicePath(name)).id;
}

void setValue(Db& db, std::int64_t key, std::u16string_view name, std::uint32_t type,
              std::u16string_view data) {
    // The conflict clause relies on name_key being unique within a key. On a match only type and
    // data change, so the row keeps its rowid (its place in listKey's order) and the name as it
    // was first written.
    db.prepare("INSERT INTO reg_values(key_id, name, name_key, type, data) "
               "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key_id, name_key) DO UPDATE SET "
               "type = excluded.type, data = excluded.data")
        .bind(1, key)
        .bind(2, toUtf8(name))
        .bind(3, foldedKey(name))
        .bind(4, static_cast<std::int64_t>(type))
        .bind(5, toUtf8(data))
        .run();
}

void deleteValues(Db& db, std::int64_t key) {
    db.prepare("DELETE FROM reg_values WHERE key_id = ?1").bind(1, key).run();
}

void writeServiceValues(Db& db, std::int64_t key, const ServiceConfig& config) {
    // Numbers are stored as decimal text: a start type of 2 is stored as "2" under type kDword.
    const auto number = [](std::uint32_t value) { return fromUtf8(std::to_string(value)); };
    setValue(db, key, u"Type", reg::kDword, number(config.serviceType));
    setValue(db, key, u"Start", reg::kDword, number(config.startType));
    setValue(db, key, u"ErrorControl", reg::kDword, number(config.errorControl));
    setValue(db, key, u"ImagePath", reg::kExpandSz, config.binaryPath);
    setValue(db, key, u"DisplayName", reg::kSz, config.displayName);
    // Optional settings are written only when present. Nothing here removes an earlier value,
    // which is why CreateService clears the key's values first.
    if (!config.startName.empty())
        setValue(db, key, u"ObjectName", reg::kSz, config.startName);
    if (config.loadOrderGroup)
        setValue(db, key, u"Group", reg::kSz, *config.loadOrderGroup);
    if (config.tag != 0)
        setValue(db, key, u"Tag", reg::kDword, number(config.tag));
    if (config.dependencies)
        setValue(db, key, u"DependOnService", reg::kMultiSz, *config.dependencies);
}

std::optional<RegistryKeyListing> listKey(Db& db, std::u16string_view path) {
    const auto parts = splitPath(path);
    // An empty path, or one made only of backslashes, names no hive.
    if (parts.empty())
        return std::nullopt;
    std::u16string_view hive;
    for (const auto& predefined : kPredefinedKeys) {
        // Either form matches without regard to case, so "hklm" and "HKEY_Local_Machine" both give
        // HKEY_LOCAL_MACHINE.
        if (equalsIgnoreCase(parts.front(), predefined.name) ||
            equalsIgnoreCase(parts.front(), predefined.shortName))
            hive = predefined.name;
    }
    if (hive.empty())
        return std::nullopt;
    RegistryKeyListing listing;
    listing.path = hive;
    // Key 0 is the tree's root and never a hive, so it marks a hive missing from the file.
    std::int64_t current = findKey(db, 0, hive).value_or(0);
    for (std::size_t i = 1; i < parts.size() && current != 0; ++i) {
        auto& find =
            db.prepare("SELECT id, name FROM reg_keys WHERE parent = ?1 AND name_key = ?2");
        find.bind(1, current).bind(2, foldedKey(parts[i]));
        if (!find.step())
            return std::nullopt;
        current = find.integer(0);
        // The path is rebuilt from stored names, so "hklm\system" lists as
        // HKEY_LOCAL_MACHINE\SYSTEM when the key was made as SYSTEM.
        listing.path += u"\\" + fromUtf8(find.text(1));
        find.reset();
    }
    if (current == 0)
        return std::nullopt;
    auto& values =
        db.prepare("SELECT name, type, data FROM reg_values WHERE key_id = ?1 ORDER BY rowid");
    values.bind(1, current);
    while (values.step()) {
        listing.values.push_back({fromUtf8(values.text(0)),
                                  static_cast<std::uint32_t>(values.integer(1)),
                                  fromUtf8(values.text(2))});
    }
    // Subkeys are sorted by folded name, so case does not change their order.
    auto& keys = db.prepare("SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name_key");
    keys.bind(1, current);
    while (keys.step())
        listing.subKeys.push_back(fromUtf8(keys.text(0)));
    return listing;
}

} // namespace vc::sim
