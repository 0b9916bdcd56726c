// Opening a simulated machine, in memory or in a file (and where the default file is), and an
// instance's end, which closes its handles as a process's end does.
#include "platform/sim/SimMachine.h"

#include "platform/sim/EpochClock.h"
#include "platform/sim/HandleLocks.h"
#include "platform/sim/MachineCache.h"
#include "platform/sim/MachineFile.h"
#include "platform/sim/SqliteDb.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace vc::sim {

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
    Transaction txn(*db_, Transaction::Kind::Write);
    writeSchema(*db_);
    txn.commit();
}

} // namespace vc::sim
