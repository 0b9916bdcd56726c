// The window on the forms double and the simulated machine, both on one virtual clock. The
// tool's folder is a fresh folder on disk, since the machine looks for the service's program
// there as Windows would.
#pragma once

#include "platform/Text.h"
#include "platform/sim/SimMachine.h"
#include "tests/support/FakeFormHost.h"
#include "tests/support/FakeWindowManager.h"
#include "tests/support/MemoryPorts.h"
#include "tests/unit/window/RecordingMachine.h"
#include "window/frmVctool.h"
#include "window/frmVctoolDesign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vc::test {

inline constexpr char16_t kProblem[] =
    u"Problem in running Parlavo Korrimat Tool. Please re-install Korrimat Tool";
inline constexpr char16_t kMissing[] =
    u"Unable to Start due to a dependency file missing. Please re-install Korrimat Tool";
inline constexpr char16_t kOpenFolder[] =
    u"Unable to Start: users who are not administrators can change the folder of Korrimat Tool. "
    u"Move Korrimat Tool to a protected folder such as Program Files, or have an administrator "
    u"restrict the folder";

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    explicit TempFolder(const char* prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(const char* folderPrefix = "vctool-window-") : folder_(folderPrefix) {
        sim->setTiming(sim::Timing{1000, 1000});
        host.attach(form);
        host.folder = fromUtf8(folder_.path().string());
        host.separator = u'/';
        service.AppFolder = appFolder();
        // Listed when the tool asks who may change what is in it: nothing but its own files.
        files.folders[host.folder];
    }

    std::u16string appFolder() const { return host.folder + u"/"; }
    std::u16string programPath() const { return appFolder() + u"PVVoIPService.exe"; }

    void withFile(const char* name) { std::ofstream(folder_.path() / name) << "MZ"; }
    void withBothFiles() {
        withFile("PVVoIPService.exe");
        withFile("QuorlaVoIP.xml");
    }

    // Set up behind the tool's back, straight on the machine: nothing of it is recorded.
    void installed(std::uint32_t state) {
        withBothFiles();
        setup.InstallVoiceService(programPath(), u"ParlavoVC", u"PV Voice Chat Server", false, true,
                                  std::nullopt, std::nullopt, std::nullopt);
        if (state == scm::kRunning)
            atOnce([&] { setupService.StartVoiceService(); });
    }
    void deletedElsewhere() {
        atOnce([&] { setupService.RemoveVoiceService(); });
    }
    // A start or stop that takes ms from now.
    void startTaking(std::int64_t ms) {
        withTiming(sim::Timing{ms, 1000}, [&] { setupService.StartVoiceService(); });
    }
    void stopTaking(std::int64_t ms) {
        withTiming(sim::Timing{1000, ms}, [&] { setupService.StopVoiceService(); });
    }
    void startHanging() {
        sim->setHang(sim::Hang::Start);
        setupService.StartVoiceService();
    }
    void stopHanging() {
        sim->setHang(sim::Hang::Stop);
        setupService.StopVoiceService();
    }
    bool serviceExists() { return sim->service(u"ParlavoVC").has_value(); }
    std::uint32_t serviceState() {
        const auto info = sim->service(u"ParlavoVC");
        return info ? info->state : 0;
    }

    // Runs to the first poll tick (800 ms after creation).
    void firstPoll() { host.runFor(800); }

    TempFolder folder_;
    ManualClock clock;
    std::unique_ptr<sim::SimMachine> sim = sim::SimMachine::inMemory(clock);
    RecordingMachine machine{*sim};
    NTServiceControl service{machine};
    Install install{machine};
    NTServiceControl setupService{*sim};
    Install setup{*sim};
    FakeFormHost host{clock, frmVctoolDesign()};
    FakeWindowManager windows;
    FakeSettingsStore settings;
    MemoryFileSystem files;
    Latin1CodePage codePage;
    frmVctool form{host, windows, service, install, settings, files, codePage};

private:
    template <typename F> void withTiming(sim::Timing timing, F f) {
        sim->setTiming(timing);
        f();
        sim->setTiming(sim::Timing{1000, 1000});
    }
    template <typename F> void atOnce(F f) { withTiming(sim::Timing{0, 0}, f); }
};

} // namespace vc::test
