// One status poll as the tool makes it every 800 ms (is the service installed, then its state)
// on the simulated machine stored in a file, with the service installed and running.
#include "platform/Text.h"
#include "platform/sim/SimMachine.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Owns a temporary folder for one benchmark run and removes it, with everything in it, when it
// goes out of scope.
class MachineFile {
public:
    MachineFile() {
        // mkdtemp fills in the XXXXXX in place. On failure folder_ stays empty and ok() reports
        // false.
        char pattern[] = "/tmp/vcsimbenchXXXXXX";
        if (const char* made = ::mkdtemp(pattern))
            folder_ = made;
    }
    ~MachineFile() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string file(const char* name) const { return folder_ + "/" + name; }
    bool ok() const { return !folder_.empty(); }

private:
    std::string folder_;
};

// Installs the program as the service and starts it, so that every poll that follows finds it
// installed and running.
void installAndRun(vc::sim::SimMachine& machine, const std::string& program) {
    machine.setTiming({0, 0});
    vc::Install install(machine);
    install.InstallVoiceService(vc::fromUtf8(program), u"ParlavoVC", u"PV Voice Chat Server", false,
                                true, std::nullopt, std::nullopt, std::nullopt);
    vc::NTServiceControl(machine).StartVoiceService();
}

void BM_StatusPoll(benchmark::State& state, bool onFile) {
    MachineFile folder;
    const std::string program = folder.file("PVVoIPService.exe");
    // Writes the program file at the path that the install names, holding the two bytes MZ.
    std::ofstream(program) << "MZ";
    // Used only by the in-memory machine. It is declared before machine, so it is destroyed after
    // it.
    vc::ManualClock clock;
    std::unique_ptr<vc::sim::SimMachine> machine;
    if (onFile) {
        auto opened = vc::sim::SimMachine::open(folder.file("machine.db"));
        machine = std::move(opened.machine);
    } else {
        machine = vc::sim::SimMachine::inMemory(clock);
    }
    // A folder that could not be made or a machine that could not be opened skips the benchmark
    // with an error.
    if (!folder.ok() || !machine) {
        state.SkipWithError("cannot set up the machine");
        return;
    }
    installAndRun(*machine, program);
    vc::NTServiceControl control(*machine);
    // These values are the ones this check takes as installed and running. Any other result skips
    // the run, so the timings never measure a different path.
    if (control.CheckServiceInstalled() != 0 || control.ReadServiceState() != 4) {
        state.SkipWithError("the service is not installed and running");
        return;
    }
    // One iteration is one poll: both requests, in the order the tool makes them on each tick.
    for (auto _ : state) {
        benchmark::DoNotOptimize(control.CheckServiceInstalled());
        benchmark::DoNotOptimize(control.ReadServiceState());
    }
}

// The file case opens machine.db in the temporary folder; the memory case uses the in-memory
// machine on the manual clock.
BENCHMARK_CAPTURE(BM_StatusPoll, file, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StatusPoll, memory, false)->Unit(benchmark::kMicrosecond);

} // namespace
