// Several processes on one machine file, as the tool and vcsim are: handles of a process that
// has ended stop counting, a service another process opens is not removed under it, and
// concurrent writers neither fail nor corrupt the file.
#include "TempFolder.h"

#include "platform/Text.h"
#include "platform/sim/SimMachine.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vc::sim {
namespace {

using test::TempFolder;

// A forked child that runs body and ends with its result as exit status, skipping every
// destructor and atexit handler as a killed process would.
template <typename Body> pid_t spawn(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Processes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        program = folder.file("PVVoIPService.exe");
        std::ofstream(program) << "MZ";
        path = folder.file("machine.db");
    }

    TempFolder folder;
    std::string program;
    std::string path;
};

TEST_F(Processes, HandlesOfAnEndedProcessStopCounting) {
    auto opened = SimMachine::open(path);
    ASSERT_TRUE(opened.machine) << opened.error;
    SimMachine& machine = *opened.machine;
    Install install(machine);
    ASSERT_TRUE(install.InstallVoiceService(fromUtf8(program), u"ParlavoVC", u"PV", false, true,
                                            std::nullopt, std::nullopt, std::nullopt));

    int ready[2], finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = spawn([&] {
        auto own = SimMachine::open(path);
        if (!own.machine)
            return 10;
        const Handle scm = own.machine->OpenSCManager(std::nullopt, std::nullopt, 1).handle;
        if (own.machine->OpenService(scm, u"ParlavoVC", scm::kServiceQueryStatus).handle == 0)
            return 11;
        char go = 'r';
        if (::write(ready[1], &go, 1) != 1 || ::read(finish[0], &go, 1) != 1)
            return 12;
        ::_exit(0); // ends holding its handle, as a killed process would
    });
    ASSERT_GT(child, 0);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);

    NTServiceControl control(machine);
    ASSERT_EQ(control.RemoveVoiceService(), 0);
    EXPECT_EQ(control.CheckServiceInstalled(), 0) << "the child's handle keeps it";

    ASSERT_EQ(::write(finish[1], &signal, 1), 1);
    EXPECT_EQ(exitStatus(child), 0);
    EXPECT_EQ(control.CheckServiceInstalled(),
              static_cast<std::int32_t>(err::kServiceDoesNotExist));
    for (const int fd : {ready[0], ready[1], finish[0], finish[1]})
        ::close(fd);
}

TEST_F(Processes, AServiceOpenedWhileAnotherProcessRemovesItStaysUntilClosed) {
    {
        auto setup = SimMachine::open(path);
        ASSERT_TRUE(setup.machine) << setup.error;
    }
    // Round after round the child creates a service, says so, deletes it and closes its handle,
    // while the parent keeps opening, reading and closing it until it is gone. Whichever of them
    // removes it, a handle the parent got must read it.
    constexpr int kRounds = 300;
    int created[2], gone[2];
    ASSERT_EQ(::pipe(created), 0);
    ASSERT_EQ(::pipe(gone), 0);
    const pid_t child = spawn([&] {
        ::close(created[0]);
        ::close(gone[1]);
        auto own = SimMachine::open(path);
        if (!own.machine)
            return 30;
        SimMachine& m = *own.machine;
        CreateServiceArgs args;
        args.manager = m.OpenSCManager(std::nullopt, std::nullopt, 2).handle;
        args.serviceName = u"Churn";
        args.desiredAccess = scm::kServiceAllAccess;
        args.serviceType = scm::kWin32OwnProcess;
        args.startType = scm::kDemandStart;
        args.binaryPathName = fromUtf8(program);
        char note = 'c';
        for (int round = 0; round < kRounds; ++round) {
            const HandleResult service = m.CreateService(args);
            if (service.handle == 0)
                return 31;
            if (::write(created[1], &note, 1) != 1)
                return 32;
            if (!m.DeleteService(service.handle).ok || !m.CloseServiceHandle(service.handle).ok)
                return 33;
            // The next one only once the parent has seen this one go, so that a handle left
            // to a removed service cannot read its successor instead.
            if (::read(gone[0], &note, 1) != 1)
                return 34;
        }
        return 0;
    });
    ASSERT_GT(child, 0);
    ::close(created[1]);
    ::close(gone[0]);

    auto opened = SimMachine::open(path);
    ASSERT_TRUE(opened.machine) << opened.error;
    SimMachine& machine = *opened.machine;
    const Handle manager = machine.OpenSCManager(std::nullopt, std::nullopt, 1).handle;
    int rounds = 0, lost = 0;
    char note = 0;
    while (::read(created[0], &note, 1) == 1) {
        ++rounds;
        for (int tries = 0; tries < 100000; ++tries) {
            const HandleResult service =
                machine.OpenService(manager, u"Churn", scm::kServiceQueryStatus);
            if (service.handle == 0)
                break;
            ServiceStatus status{};
            if (!machine.QueryServiceStatus(service.handle, status).ok)
                ++lost;
            machine.CloseServiceHandle(service.handle);
        }
        if (::write(gone[1], &note, 1) != 1)
            break;
    }
    ::close(created[0]);
    ::close(gone[1]);
    EXPECT_EQ(exitStatus(child), 0);
    EXPECT_EQ(rounds, kRounds);
    EXPECT_EQ(lost, 0) << lost << " services vanished under a handle of the parent's";
}

// vcsim changes the machine while the tool polls it: the tool's next poll shows each change.
TEST_F(Processes, AChangeFromAnotherProcessShowsAtTheToolsNextPoll) {
    auto opened = SimMachine::open(path);
    ASSERT_TRUE(opened.machine) << opened.error;
    SimMachine& tool = *opened.machine;
    ASSERT_TRUE(tool.setTiming({0, 0}));
    Install install(tool);
    ASSERT_TRUE(install.InstallVoiceService(fromUtf8(program), u"ParlavoVC", u"PV", false, true,
                                            std::nullopt, std::nullopt, std::nullopt));
    NTServiceControl control(tool);
    ASSERT_EQ(control.StartVoiceService(), 0);
    const auto poll = [&] {
        return control.CheckServiceInstalled() == 0 ? control.ReadServiceState() : -1;
    };

    struct Change {
        const char* what;
        std::function<bool(SimMachine&)> make; // in another process
        std::int32_t polled;                   // what the tool's next poll reads
    };
    const Change changes[] = {
        {"sc stop", [](SimMachine& m) { return NTServiceControl(m).StopVoiceService() == 0; },
         static_cast<std::int32_t>(scm::kStopped)},
        {"a hung start",
         [](SimMachine& m) {
             return m.setHang(Hang::Start) && NTServiceControl(m).StartVoiceService() == 0;
         },
         static_cast<std::int32_t>(scm::kStartPending)},
        {"a fault", [](SimMachine& m) { return m.setFault("OpenService", 5); }, -1},
        {"both cleared", [](SimMachine& m) { return m.clearFaults() && m.setHang(Hang::None); },
         static_cast<std::int32_t>(scm::kRunning)},
    };
    for (const Change& change : changes) {
        poll(); // the tool's reads are warm
        const pid_t child = spawn([&] {
            auto own = SimMachine::open(path);
            return own.machine && change.make(*own.machine) ? 0 : 1;
        });
        ASSERT_GT(child, 0);
        ASSERT_EQ(exitStatus(child), 0) << change.what;
        EXPECT_EQ(poll(), change.polled) << change.what << " in another process was not seen";
    }
}

TEST_F(Processes, ConcurrentWritersNeitherFailNorCorrupt) {
    {
        auto setup = SimMachine::open(path);
        ASSERT_TRUE(setup.machine) << setup.error;
        ASSERT_TRUE(setup.machine->setTiming({0, 0}));
    }
    // Each writer installs, starts, stops and removes services of its own; any failed call
    // ends it with a non-zero status.
    const auto writer = [&](int id) {
        return [&, id] {
            auto own = SimMachine::open(path);
            if (!own.machine)
                return 20;
            SimMachine& m = *own.machine;
            for (int round = 0; round < 25; ++round) {
                const std::u16string name =
                    fromUtf8("W" + std::to_string(id) + "_" + std::to_string(round));
                CreateServiceArgs args;
                args.manager = m.OpenSCManager(std::nullopt, std::nullopt, 2).handle;
                args.serviceName = name;
                args.desiredAccess = scm::kServiceAllAccess;
                args.serviceType = scm::kWin32OwnProcess;
                args.startType = scm::kDemandStart;
                args.binaryPathName = fromUtf8(program);
                const HandleResult created = m.CreateService(args);
                if (created.handle == 0)
                    return 21;
                if (!m.StartService(created.handle, {}).ok)
                    return 22;
                ServiceStatus status{};
                if (!m.QueryServiceStatus(created.handle, status).ok ||
                    status.currentState != scm::kRunning)
                    return 23;
                if (!m.ControlService(created.handle, scm::kControlStop, status).ok)
                    return 24;
                if (!m.DeleteService(created.handle).ok)
                    return 25;
                if (!m.CloseServiceHandle(created.handle).ok ||
                    !m.CloseServiceHandle(args.manager).ok)
                    return 26;
                if (!m.setFault("FileLength", static_cast<std::uint32_t>(100 + id)))
                    return 27;
            }
            return 0;
        };
    };
    std::vector<pid_t> children;
    for (int id = 0; id < 3; ++id)
        children.push_back(spawn(writer(id)));

    // The tool polls meanwhile.
    auto opened = SimMachine::open(path);
    ASSERT_TRUE(opened.machine) << opened.error;
    NTServiceControl control(*opened.machine);
    for (int poll = 0; poll < 50; ++poll)
        EXPECT_EQ(control.ReadServiceState(), 0);

    for (const pid_t child : children)
        EXPECT_EQ(exitStatus(child), 0);
    const auto services = opened.machine->services();
    ASSERT_TRUE(services);
    EXPECT_TRUE(services->empty()) << services->size() << " services left behind";
    EXPECT_EQ(opened.machine->settings()->faults.size(), 1u);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
}

} // namespace
} // namespace vc::sim
