// The cached machine, checked at the start of every call: against the WAL index's header in
// shared memory, then only if that has moved against PRAGMA data_version; read again if changed.
#include "platform/sim/MachineCache.h"

#include "platform/Text.h"
#include "platform/sim/MachineFile.h"
#include "platform/sim/SqliteDb.h"

namespace vc::sim {

const ServiceRecord* MachineCache::find(std::int64_t id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : &services[found->second];
}

std::size_t MachineCache::FoldedHash::operator()(std::u16string_view name) const noexcept {
    // FNV-1a over the folded code units.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char16_t c : name) {
        hash ^= foldCase(c);
        hash *= 0x100000001b3u;
    }
    return static_cast<std::size_t>(hash);
}

bool MachineCache::FoldedEqual::operator()(std::u16string_view a,
                                           std::u16string_view b) const noexcept {
    return equalsIgnoreCase(a, b);
}

const ServiceRecord* MachineCache::find(std::u16string_view name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : &services[found->second];
}

std::optional<std::uint32_t> MachineCache::fault(std::string_view call) const {
    const auto found = settings.faults.find(call);
    if (found == settings.faults.end())
        return std::nullopt;
    return found->second;
}

MachineCache MachineCache::read(Db& db) {
    MachineCache cache;
    cache.dataVersion = db.dataVersion();
    cache.ownChanges = db.totalChanges();
    cache.settings = readSettings(db);
    cache.services = readServices(db);
    for (std::size_t i = 0; i < cache.services.size(); ++i) {
        const ServiceRecord& service = cache.services[i];
        cache.byId_.emplace(service.id, i);
        cache.byName_.emplace(service.name, i);
        cache.anyMarkedForDelete = cache.anyMarkedForDelete || service.markedForDelete;
    }
    return cache;
}

void SimMachine::refresh() {
    const bool ownUnchanged = cache_ && cache_->ownChanges == db_->totalChanges();
    // Outside a transaction the shared header tells, without a statement, whether anyone has
    // committed; it is read before this look takes any snapshot, so it never vouches for more
    // than the cache holds. Inside one, the transaction's own snapshot decides.
    std::optional<Db::WalIndexHeader> header;
    if (!db_->inTransaction()) {
        header = db_->walIndexHeader();
        if (ownUnchanged && header && cache_->walHeader == header)
            return;
    }
    const std::int64_t version = db_->dataVersion();
    if (!ownUnchanged || cache_->dataVersion != version) {
        if (db_->inTransaction()) {
            cache_ = std::make_unique<MachineCache>(MachineCache::read(*db_));
        } else {
            // One snapshot for all of it; its version is read again inside.
            Transaction txn(*db_, Transaction::Kind::Read);
            cache_ = std::make_unique<MachineCache>(MachineCache::read(*db_));
            txn.commit();
        }
    }
    if (header)
        cache_->walHeader = header;
}

const MachineCache& SimMachine::cached() const {
    return *cache_;
}

std::optional<std::uint32_t> SimMachine::faultFor(std::string_view name) {
    return cached().fault(name);
}

Hang SimMachine::currentHang() {
    return cached().settings.hang;
}

} // namespace vc::sim
