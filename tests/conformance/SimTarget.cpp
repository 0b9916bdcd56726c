// The conformance cases against the simulated machine, on virtual time: a fresh machine per
// case, in memory or (VC_CONFORMANCE_ON_FILE) in a database file of its own.
#include "ConformanceTarget.h"

#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/sim/SimMachine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vc::conformance {
namespace {

class SimTarget final : public ConformanceTarget {
public:
    SimTarget() {
        // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
        // array; if it fails, folder_ stays empty and ready() reports that.
        char folder[] = "/tmp/vcconfXXXXXX";
        if (::mkdtemp(folder))
            folder_ = folder;
        program_ = folder_ + "/PVVoIPService.exe";
        // The file only has to exist so that existingProgram() names a real path; nothing here
        // reads its content.
        std::ofstream(program_) << "MZ stand-in";
#ifdef VC_CONFORMANCE_ON_FILE
        auto opened = sim::SimMachine::open(folder_ + "/machine.db", clock_);
        machine_ = std::move(opened.machine);
#else
        machine_ = sim::SimMachine::inMemory(clock_);
#endif
    }

    ~SimTarget() override {
        // The machine is released first so the database file and its companion files can be
        // removed afterwards; std::remove's result is ignored, so names absent in the in-memory
        // build just fail quietly.
        machine_.reset();
        for (const char* leaf : {"/PVVoIPService.exe", "/machine.db", "/machine.db-wal",
                                 "/machine.db-shm", "/machine.db-handles"})
            std::remove((folder_ + leaf).c_str());
        ::rmdir(folder_.c_str());
    }

    ServiceApi& api() override {
        return *machine_;
    }
    std::u16string uniqueServiceName() override {
        // Pre-increment gives VcConformance1, VcConformance2 and so on, so names from one target
        // do not repeat.
        return u"VcConformance" + fromUtf8(std::to_string(++counter_));
    }
    std::u16string existingProgram() override {
        return fromUtf8(program_);
    }
    std::u16string missingProgram() override {
        return fromUtf8(folder_ + "/Missing.exe");
    }
    void letTimePass(std::int64_t ms) override {
        clock_.advance(ms);
    }
    std::int64_t pendingBoundMs() const override {
        // A fixed bound in virtual milliseconds; cases move clock_ forward through letTimePass
        // instead of sleeping.
        return 5000;
    }
    void cleanUp() override {}
    std::string knownDifference(std::string_view) const override {
        return {};
    }

    bool ready() const {
        return machine_ != nullptr && !folder_.empty();
    }

private:
    ManualClock clock_;
    std::string folder_;
    std::string program_;
    std::unique_ptr<sim::SimMachine> machine_;
    int counter_ = 0;
};

} // namespace

std::unique_ptr<ConformanceTarget> makeTarget() {
    auto target = std::make_unique<SimTarget>();
    // A target that lacks its folder or its machine is returned as nullptr instead of being handed
    // to the cases.
    if (!target->ready())
        return nullptr;
    return target;
}

} // namespace vc::conformance
