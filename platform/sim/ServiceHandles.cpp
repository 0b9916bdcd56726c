// This instance's handles, and the services they keep: what a handle stands for, the holds other
// processes see (HandleLocks), and the removal of a deleted service once nothing holds it.
#include "platform/sim/HandleLocks.h"
#include "platform/sim/MachineCall.h"
#include "platform/sim/MachineFile.h"
#include "platform/sim/RegistryTable.h"

#include <vector>

namespace vc::sim {

namespace {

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

const SimMachine::HandleEntry* SimMachine::findHandle(Handle handle, HandleKind kind) const {
    const auto found = handles_.find(handle);
    if (found == handles_.end() || found->second.kind != kind)
        return nullptr;
    return &found->second;
}

Handle SimMachine::addHandle(HandleEntry entry) {
    // Windows' handles are multiples of four.
    const Handle handle = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(handle, entry);
    return handle;
}

// The service behind a handle, as the cache has it.
SimMachine::FoundService SimMachine::serviceFor(Handle handle, std::uint32_t neededAccess) {
    const HandleEntry* entry = findHandle(handle, HandleKind::Service);
    if (!entry)
        return {nullptr, err::kInvalidHandle};
    if ((entry->access & neededAccess) != neededAccess)
        return {nullptr, err::kAccessDenied};
    const ServiceRecord* service = cached().find(entry->id);
    if (!service) // the machine was reset under this handle
        return {nullptr, err::kInvalidHandle};
    return {service, 0};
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

std::optional<std::int64_t> SimMachine::lookUpService(std::u16string_view name) {
    refresh();
    const ServiceRecord* service = cached().find(name);
    return service ? std::optional(service->id) : std::nullopt;
}

// A service marked for delete vanishes, with its registry key, once it has stopped and no
// handle in any process holds it. Looked for before every call that finds services by name, and
// after a handle closes; only when one has gone is the file written. Leaves the cache current.
void SimMachine::collectVanished() {
    // Marked for delete, stopped, held by no handle of this instance, and kept as keep(id) says
    // no other instance holds it either.
    const auto vanished = [&](auto keep) {
        const Hang hang = currentHang();
        const std::int64_t now = clock_.nowMs();
        std::vector<ServiceRecord> services;
        for (const ServiceRecord& service : cached().services) {
            if (service.markedForDelete &&
                effectiveState(service.run, now, hang) == scm::kStopped &&
                !holds_.contains(service.id))
                services.push_back(service);
        }
        std::erase_if(services, [&](const ServiceRecord& service) { return !keep(service.id); });
        return services;
    };
    refresh();
    if (!cached().anyMarkedForDelete ||
        vanished([&](std::int64_t id) { return !locks_ || !locks_->heldElsewhere(id); }).empty())
        return;
    {
        Claims claims(locks_.get()); // outlives the transaction
        Transaction txn(*db_, Transaction::Kind::Write);
        refresh();
        for (const auto& service : vanished([&](std::int64_t id) { return claims.take(id); }))
            removeService(service);
        txn.commit();
    }
    refresh();
}

void SimMachine::removeService(const ServiceRecord& service) {
    deleteService(*db_, service.id);
    if (const auto key = findServiceKey(*db_, service.name))
        deleteKeyTree(*db_, *key);
}

} // namespace vc::sim
