// The two service modules against the simulated machine, in memory on a virtual clock: what the
// Start, Stop and Restart commands and the poll do, call by call, with the machine's own rules.
#include "platform/Clock.h"
#include "platform/sim/SimMachine.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vc::test {
namespace {

const std::u16string kServiceKey = u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ParlavoVC";

class ServiceOnSimMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // The tool under "Program Files", so the program path must travel quoted.
        root_ = std::filesystem::temp_directory_path() /
                ("vc-service-e2e-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        folder_ = root_ / "Program Files" / "Parlavo";
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "PVVoIPService.exe").close();
        std::ofstream(folder_ / "QuorlaVoIP.xml") << "<voip/>";
        control.AppFolder = folder_.u16string() + u"/";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    bool install() {
        return installer.InstallVoiceService(control.AppFolder + u"PVVoIPService.exe", u"ParlavoVC",
                                             u"PV Voice Chat Server", false, true, std::nullopt,
                                             std::nullopt, std::nullopt);
    }

    // Polls as the window's timer does, 100 ms of virtual time a step, up to a limit.
    std::int32_t pollUntil(std::int32_t wanted, std::int64_t limitMs = 10'000) {
        std::int32_t state = control.ReadServiceState();
        for (std::int64_t waited = 0; state != wanted && waited < limitMs; waited += 100) {
            clock.advance(100);
            state = control.ReadServiceState();
        }
        return state;
    }

    ManualClock clock;
    std::unique_ptr<sim::SimMachine> machine = sim::SimMachine::inMemory(clock);
    NTServiceControl control{*machine};
    Install installer{*machine};
    std::filesystem::path root_;
    std::filesystem::path folder_;
};

TEST_F(ServiceOnSimMachine, InstallStartStopRemoveAsTheCommandsDo) {
    ASSERT_NE(machine, nullptr);
    EXPECT_NE(control.CheckServiceInstalled(), 0);
    EXPECT_EQ(control.ReadServiceState(), 0);
    EXPECT_TRUE(control.FilePresent(control.AppFolder + u"QuorlaVoIP.xml"));
    EXPECT_TRUE(control.FilePresent(control.AppFolder + u"PVVoIPService.exe"));
    EXPECT_FALSE(control.FilePresent(control.AppFolder + u"missing.exe"));

    ASSERT_TRUE(install());
    const auto service = machine->service(u"ParlavoVC");
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ(service->config.serviceType, 0x10u);
    EXPECT_EQ(service->config.startType, 2u);
    EXPECT_EQ(service->config.displayName, u"PV Voice Chat Server");
    EXPECT_EQ(service->config.binaryPath, u"\"" + control.AppFolder + u"PVVoIPService.exe\"");
    EXPECT_EQ(service->config.loadOrderGroup, std::optional<std::u16string>(u"1"));
    const auto key = machine->registryKey(kServiceKey);
    ASSERT_TRUE(key.has_value());
    bool described = false;
    for (const auto& value : key->values)
        described |= value.name == u"Description" && value.type == 1 &&
                     value.data == u"Parlavo Voice Chat Server";
    EXPECT_TRUE(described);

    // Installed means the configuration could be read, whatever its size.
    EXPECT_EQ(control.CheckServiceInstalled(), 0);
    EXPECT_EQ(control.ReadServiceState(), 1);

    EXPECT_EQ(control.StartVoiceService(), 0);
    EXPECT_EQ(control.ReadServiceState(), 2);
    EXPECT_EQ(pollUntil(4), 4);
    EXPECT_FALSE(control.StartFailed);

    EXPECT_EQ(control.StopVoiceService(), 0);
    EXPECT_EQ(control.ReadServiceState(), 3);
    EXPECT_EQ(pollUntil(1), 1);

    EXPECT_EQ(control.RemoveVoiceService(), 0);
    EXPECT_NE(control.CheckServiceInstalled(), 0);
    EXPECT_EQ(control.ReadServiceState(), 0);
    // Only the description's key is left open; every manager and service handle was closed.
    EXPECT_EQ(machine->openHandleCount(), 1u);
}

TEST_F(ServiceOnSimMachine, RefusalsAsTheMachineGivesThem) {
    ASSERT_TRUE(install());
    // A second creation is refused, yet the description is written again.
    EXPECT_FALSE(install());
    EXPECT_EQ(installer.LastRegResult, 0);

    EXPECT_EQ(control.StartVoiceService(), 0);
    EXPECT_EQ(control.StartVoiceService(), static_cast<std::int32_t>(err::kServiceAlreadyRunning));
    EXPECT_TRUE(control.StartFailed);
    control.StartFailed = false;

    // Removal of a running service: the stop and the delete go together, and it disappears
    // once it has stopped.
    EXPECT_EQ(pollUntil(4), 4);
    EXPECT_EQ(control.RemoveVoiceService(), 0);
    for (std::int64_t waited = 0; control.CheckServiceInstalled() == 0 && waited < 10'000;
         waited += 100)
        clock.advance(100);
    EXPECT_NE(control.CheckServiceInstalled(), 0);

    // A start refused by the machine itself, and a manager that refuses everyone.
    ASSERT_TRUE(install());
    ASSERT_TRUE(machine->setRefuseStart(err::kServiceRequestTimeout));
    EXPECT_EQ(control.StartVoiceService(), static_cast<std::int32_t>(err::kServiceRequestTimeout));
    EXPECT_TRUE(control.StartFailed);
    ASSERT_TRUE(machine->setFault("OpenSCManager", err::kAccessDenied));
    EXPECT_EQ(control.CheckServiceInstalled(), static_cast<std::int32_t>(err::kAccessDenied));
    EXPECT_EQ(control.ReadServiceState(), 0);
    EXPECT_FALSE(install());
}

// The machine reads an unquoted path as Windows does, shortest space-separated prefix first: a
// program planted at ".../Program" would run as the service. Quoted, only the real one can.
TEST_F(ServiceOnSimMachine, PlantedProgramAtTheFirstSpaceIsNeverStarted) {
    std::filesystem::remove(folder_ / "PVVoIPService.exe");
    std::ofstream(root_ / "Program").close();
    ASSERT_TRUE(install());

    EXPECT_EQ(control.StartVoiceService(), static_cast<std::int32_t>(err::kFileNotFound));
    EXPECT_TRUE(control.StartFailed);
    EXPECT_EQ(control.ReadServiceState(), 1);
}

} // namespace
} // namespace vc::test
