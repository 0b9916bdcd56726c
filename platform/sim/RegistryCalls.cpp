// The registry's calls (open a key, create one, set a value), the key a handle stands for, and
// a key's listing as vcsim shows it.
#include "platform/sim/MachineCall.h"
#include "platform/sim/RegistryTable.h"

#include <algorithm>

namespace vc::sim {

namespace {

// Checked against each part between backslashes, not against the whole path, so a path made of
// many short parts may be far longer than this.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

// Win32 error codes are unsigned, while the registry calls return a signed status in which 0 means
// success.
std::int32_t status(std::uint32_t code) {
    return static_cast<std::int32_t>(code);
}

} // namespace

// A predefined hive (with every right) or a key this instance opened.
SimMachine::FoundKey SimMachine::keyFor(RegKey key, std::uint32_t neededAccess) {
    // A hive answers to any right, since it has no entry in this instance's handle table. A hive
    // whose key is missing from the file falls through and is looked up as an ordinary handle.
    if (const auto hive = predefinedKey(*db_, key))
        return {hive, 0};
    const HandleEntry* entry = findHandle(key, HandleKind::Key);
    if (!entry)
        return {std::nullopt, status(err::kInvalidHandle)};
    // Every bit asked for must be granted. The open and create calls pass 0, so any key handle
    // serves them as a root.
    if ((entry->access & neededAccess) != neededAccess)
        return {std::nullopt, status(err::kAccessDenied)};
    // A key deleted after this handle was opened still has its handle entry, so whether the key
    // exists is checked last.
    if (!keyExists(*db_, entry->id))
        return {std::nullopt, status(kKeyDeleted)};
    return {entry->id, 0};
}

std::int32_t SimMachine::RegOpenKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t,
                                      std::uint32_t desiredAccess, RegKey& result) {
    // Zeroed first so that every failing return leaves the caller's handle at 0.
    result = 0;
    const Call how{.fault = "RegOpenKeyEx", .access = Access::Read, .collectFirst = true};
    return call<std::int32_t>(how, [&](Transaction& txn) -> std::int32_t {
        const auto from = keyFor(root, 0);
        if (!from.id)
            return from.error;
        const auto key = findKey(*db_, *from.id, subKey);
        if (!key)
            return status(err::kFileNotFound);
        // Committed before the handle is added, so a commit that throws leaves no handle behind.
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
    const Call how{.fault = "RegCreateKeyEx", .access = Access::Write, .collectFirst = true};
    return call<std::int32_t>(how, [&](Transaction& txn) -> std::int32_t {
        const auto from = keyFor(root, 0);
        if (!from.id)
            return from.error;
        const auto parts = splitPath(subKey);
        // A part of 256 characters is refused before any level of the path is made, so nothing is
        // created.
        if (std::any_of(parts.begin(), parts.end(),
                        [](auto part) { return part.size() > kMaxKeyNameLength; }))
            return status(err::kInvalidParameter);
        // Windows keeps the hive's top level to itself.
        if (!parts.empty() && predefinedKey(*db_, root) && !findKey(*db_, *from.id, parts.front()))
            return status(err::kAccessDenied);
        // An empty subKey yields no parts, so createKey returns the root itself with created
        // false, and the disposition says the key was opened. Under a hive, HKLM\SOFTWARE\X passes
        // the check above only if SOFTWARE already exists.
        const CreatedKey key = createKey(*db_, *from.id, subKey);
        txn.commit();
        result = addHandle({HandleKind::Key, mapKeyAccess(desiredAccess), key.id});
        // The caller may pass null when it does not ask for the disposition.
        if (disposition)
            *disposition = key.created ? reg::kCreatedNewKey : reg::kOpenedExistingKey;
        return 0;
    });
}

std::int32_t SimMachine::RegSetValueEx(RegKey key, const std::optional<std::u16string>& valueName,
                                       std::uint32_t, std::uint32_t type,
                                       const std::u16string& data) {
    const Call how{.fault = "RegSetValueEx", .access = Access::Write};
    return call<std::int32_t>(how, [&]() -> std::int32_t {
        // Unlike opening and creating, setting a value needs the set-value right on a key handle.
        // A predefined hive passes whatever is asked.
        const auto found = keyFor(key, reg::kKeySetValue);
        if (!found.id)
            return found.error;
        // Only text types can be told through this port.
        if (type != reg::kSz && type != reg::kExpandSz && type != reg::kMultiSz)
            return status(err::kInvalidParameter);
        // An absent name means the key's default value, stored under the empty name.
        const std::u16string name = valueName.value_or(u"");
        if (name.size() > kMaxValueNameLength)
            return status(err::kInvalidParameter);
        // A value whose name matches in any case has its type and data replaced, and keeps its
        // place.
        setValue(*db_, *found.id, name, type, data);
        return 0;
    });
}

std::optional<RegistryKeyListing> SimMachine::registryKey(std::u16string_view path) {
    // Gives none when the path names no hive or no stored key.
    return call<std::optional<RegistryKeyListing>>({.access = Access::Read, .collectFirst = true},
                                                   [&] { return listKey(*db_, path); });
}

} // namespace vc::sim
