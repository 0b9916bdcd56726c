// The registry as the machine file holds it: keys under their parents, values under their keys.
// Each function runs in its caller's transaction.
#pragma once

#include "platform/sim/ServiceRules.h"
#include "platform/sim/SimMachine.h"
#include "service/ServiceApi.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vc::sim {

class Db;

// The hives, by the handles Windows predefines for them and by their names; the root of the
// tree (key 0) holds them.
struct PredefinedKey {
    RegKey handle;
    std::u16string_view name;
    std::u16string_view shortName;
};
inline constexpr PredefinedKey kPredefinedKeys[] = {
    {0x80000000u, u"HKEY_CLASSES_ROOT", u"HKCR"},
    {0x80000001u, u"HKEY_CURRENT_USER", u"HKCU"},
    {kHkeyLocalMachine, u"HKEY_LOCAL_MACHINE", u"HKLM"},
    {0x80000003u, u"HKEY_USERS", u"HKU"},
    {0x80000005u, u"HKEY_CURRENT_CONFIG", u"HKCC"},
};

// A path's parts between backslashes; empty parts are left out, as Windows does.
std::vector<std::u16string_view> splitPath(std::u16string_view path);

// The key at path below key from, or none.
std::optional<std::int64_t> findKey(Db& db, std::int64_t from, std::u16string_view path);
struct CreatedKey {
    std::int64_t id = 0;
    bool created = false; // false: it was there already
};
// The key at path below key from, made with every missing level on the way.
CreatedKey createKey(Db& db, std::int64_t from, std::u16string_view path);
bool keyExists(Db& db, std::int64_t id);
// The hive a predefined handle stands for; none for any other handle.
std::optional<std::int64_t> predefinedKey(Db& db, RegKey handle);
// The hives, and the folder every service's key lives in.
void createBaseKeys(Db& db);
void deleteKeyTree(Db& db, std::int64_t id);

// HKLM\SYSTEM\CurrentControlSet\Services\<name>.
std::optional<std::int64_t> findServiceKey(Db& db, std::u16string_view name);
std::int64_t createServiceKey(Db& db, std::u16string_view name);

// An existing value keeps its place in the key's listing.
void setValue(Db& db, std::int64_t key, std::u16string_view name, std::uint32_t type,
              std::u16string_view data);
void deleteValues(Db& db, std::int64_t key);
// The values the manager keeps for a service's configuration.
void writeServiceValues(Db& db, std::int64_t key, const ServiceConfig& config);

// A key by its full path, the hive named in full or short (HKLM\...), as vcsim shows it.
std::optional<RegistryKeyListing> listKey(Db& db, std::u16string_view path);

} // namespace vc::sim
