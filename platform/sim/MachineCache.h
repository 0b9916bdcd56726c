// What the machine file holds that the service manager's calls read (settings, faults, services),
// kept in memory while neither another connection nor this one has changed the file since.
#pragma once

#include "platform/sim/ServiceRules.h"
#include "platform/sim/SimMachine.h"
#include "platform/sim/SqliteDb.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vc::sim {

struct MachineCache {
    // The file as it was read: SQLite's data version, which moves when another connection
    // commits, and this connection's own count of changed rows, which moves when it writes.
    std::int64_t dataVersion = 0;
    std::int64_t ownChanges = 0;
    // The write-ahead log's index header as seen at the last look that found the file as read:
    // while it stays the same, nobody has committed. None when it could not be read settled.
    std::optional<Db::WalIndexHeader> walHeader;

    MachineSettings settings;
    std::vector<ServiceRecord> services; // in the order of their folded names
    bool anyMarkedForDelete = false;

    // None when the file has no such service.
    const ServiceRecord* find(std::int64_t id) const;
    const ServiceRecord* find(std::u16string_view name) const;
    std::optional<std::uint32_t> fault(std::string_view call) const;

    // Reads it all in the transaction its caller holds.
    static MachineCache read(Db& db);

private:
    // Names hashed and compared without regard to case as they are read, so that a look-up by a
    // name as a caller wrote it builds no folded copy.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view name) const noexcept;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
    };

    std::unordered_map<std::int64_t, std::size_t> byId_;
    std::unordered_map<std::u16string, std::size_t, FoldedHash, FoldedEqual> byName_;
};

} // namespace vc::sim
