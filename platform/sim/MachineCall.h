// call(), the one way every call goes into the machine: its transaction, its injected fault, the
// vanished services gone first, and a failure of the machine file turned into its error code.
#pragma once

#include "platform/sim/MachineCache.h"
#include "platform/sim/SimMachine.h"
#include "platform/sim/SqliteDb.h"

#include <optional>
#include <type_traits>

namespace vc::sim {

// How a call with each kind of result fails with a code, and the code it gives when the machine
// file fails under it, as Windows does when its own database does.
template <typename Result> struct Outcome;

template <> struct Outcome<HandleResult> {
    static constexpr std::uint32_t kStoreFailed = kServiceDatabaseLocked;
    static HandleResult failed(std::uint32_t code) { return {0, code}; }
};

template <> struct Outcome<CallResult> {
    static constexpr std::uint32_t kStoreFailed = kServiceDatabaseLocked;
    static CallResult failed(std::uint32_t code) { return {false, code}; }
};

template <> struct Outcome<FileLengthResult> {
    static constexpr std::uint32_t kStoreFailed = kServiceDatabaseLocked;
    static FileLengthResult failed(std::uint32_t code) { return {std::nullopt, code}; }
};

// The registry's calls: an LSTATUS.
template <> struct Outcome<std::int32_t> {
    static constexpr std::uint32_t kStoreFailed = kRegistryIoFailed;
    static std::int32_t failed(std::uint32_t code) { return static_cast<std::int32_t>(code); }
};

// Looking at the machine and changing its settings: none or false, the reason in
// lastStoreError().
template <typename T> struct Outcome<std::optional<T>> {
    static constexpr std::uint32_t kStoreFailed = 0;
    static std::optional<T> failed(std::uint32_t) { return std::nullopt; }
};

template <> struct Outcome<bool> {
    static constexpr std::uint32_t kStoreFailed = 0;
    static bool failed(std::uint32_t) { return false; }
};

// The machine's cache is checked against the file once, at the start: inside the call's
// transaction when it has one, so that a write works on what is stored under its lock; else
// where the vanished services were just looked for, or on its own. The body gives the call's
// result. A body that takes the transaction may commit it itself, to act once its change is
// stored; otherwise it is committed once the body returns, and rolled back should it throw.
template <typename Result, typename Body> Result SimMachine::call(const Call& how, Body body) {
    using Out = Outcome<Result>;
    try {
        if (how.collectFirst)
            collectVanished();
        std::optional<Transaction> txn;
        if (how.access == Access::Read || how.access == Access::Write)
            txn.emplace(*db_, how.access == Access::Write ? Transaction::Kind::Write
                                                          : Transaction::Kind::Read);
        if (txn || (how.access == Access::Cache && !how.collectFirst))
            refresh();
        if (!how.fault.empty()) {
            if (const auto code = faultFor(how.fault))
                return Out::failed(*code);
        }
        Result result = [&] {
            if constexpr (std::is_invocable_v<Body&, Transaction&>)
                return body(*txn);
            else
                return body();
        }();
        if (txn && txn->open())
            txn->commit();
        return result;
    } catch (const DbFailure& failure) {
        lastStoreError_ = failure.message;
        return Out::failed(Out::kStoreFailed);
    }
}

} // namespace vc::sim
