// What the simulated machine adds to the service manager's behaviour: storage in one file,
// faults, hangs, refused starts, timing, the code page, and the registry as vcsim shows it.
#include "TempFolder.h"

#include "platform/Text.h"
#include "platform/sim/EpochClock.h"
#include "platform/sim/SimMachine.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sqlite3.h>
#include <sys/stat.h>

namespace vc::sim {
namespace {

using test::TempFolder;

// Each test gets a fresh temporary folder holding a program file and any machine files. Two
// openFile calls therefore open the same database, as the tool and vcsim would.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        // The program must exist on disk because a start looks the program up on this file system
        // (see StartFindsTheProgramOnThisFileSystem).
        program = folder.file("PVVoIPService.exe");
        std::ofstream(program) << "MZ";
    }

    // A failed open is reported with its error text and gives null. Callers must check the pointer
    // before using it.
    std::unique_ptr<SimMachine> openFile(const Clock& onClock) {
        auto opened = SimMachine::open(folder.file("machine.db"), onClock);
        EXPECT_NE(opened.machine, nullptr) << opened.error;
        return std::move(opened.machine);
    }

    // Installs through the tool's own Install code rather than a bare CreateService, so the
    // service also gets its group, tag and Description value.
    static bool install(SimMachine& m, const std::string& path,
                        const std::u16string& name = u"ParlavoVC") {
        Install installer(m);
        // Display names must differ as service names do.
        const std::u16string display = name == u"ParlavoVC" ? u"PV Voice Chat Server" : name;
        return installer.InstallVoiceService(fromUtf8(path), name, display, false, true,
                                             std::nullopt, std::nullopt, std::nullopt);
    }

    // The tool's and vcsim's connections to one machine file, with the service installed and
    // running; pending states end at once.
    struct TwoConnections {
        std::unique_ptr<SimMachine> tool;
        std::unique_ptr<SimMachine> vcsim;
    };
    // The && chain stops at the first failure, and any failure gives an empty pair. Tests
    // therefore ASSERT on the tool pointer before going on. Timing {0, 0} lets the start finish at
    // once.
    TwoConnections serviceRunningOnTwoConnections() {
        TwoConnections both{openFile(clock), openFile(clock)};
        const bool running = both.tool && both.vcsim && install(*both.vcsim, program) &&
                             both.vcsim->setTiming({0, 0}) &&
                             NTServiceControl(*both.vcsim).StartVoiceService() == 0;
        EXPECT_TRUE(running);
        return running ? std::move(both) : TwoConnections{};
    }

    // Gives 0 when the service is not found, which never equals a named state.
    static std::uint32_t stateOf(SimMachine& m, std::u16string_view name = u"ParlavoVC") {
        const auto info = m.service(name);
        return info ? info->state : 0;
    }

    TempFolder folder;
    std::string program;
    // One clock is shared by every connection the fixture opens, so advancing it moves time for
    // all of them alike.
    ManualClock clock;
};

// --- Storage ---

TEST_F(SimFixture, StateSurvivesReopeningTheFile) {
    {
        // The first connection lives only inside this block, so the second one can see nothing but
        // what was stored in the file.
        auto first = openFile(clock);
        ASSERT_TRUE(install(*first, program));
        ASSERT_TRUE(first->setTiming({300, 200}));
        NTServiceControl control(*first);
        ASSERT_EQ(control.StartVoiceService(), 0);
        ASSERT_TRUE(first->setFault("DeleteService", 5));
        ASSERT_TRUE(first->setCodePage("windows-1251"));
    }
    auto second = openFile(clock);
    // The clock has not moved since the start, so the 300 ms start-pending time still has all of
    // it to run.
    EXPECT_EQ(stateOf(*second), scm::kStartPending);
    // Exactly 300 ms later the reopened machine reports running. The pending state's timing came
    // back from the file, not from the first connection.
    clock.advance(300);
    EXPECT_EQ(stateOf(*second), scm::kRunning);
    const auto settings = second->settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->faults.at("DeleteService"), 5u);
    EXPECT_EQ(settings->timing.startPendingMs, 300);
    EXPECT_EQ(settings->timing.stopPendingMs, 200);
    EXPECT_EQ(second->codePage(), "windows-1251");
    // Description is expected as the last value of the service key, as Install writes it after
    // creating the service.
    const auto key = second->registryKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ParlavoVC");
    ASSERT_TRUE(key);
    ASSERT_FALSE(key->values.empty());
    EXPECT_EQ(key->values.back().name, u"Description");
}

TEST_F(SimFixture, TwoConnectionsSeeEachOthersChanges) {
    auto tool = openFile(clock);
    auto vcsim = openFile(clock);
    ASSERT_TRUE(install(*tool, program));
    // vcsim sees the tool's install without reopening anything.
    EXPECT_EQ(stateOf(*vcsim), scm::kStopped);

    NTServiceControl control(*tool);
    // A refusal set through vcsim decides the tool's next start. It comes back as that code, with
    // StartFailed set.
    ASSERT_TRUE(vcsim->setRefuseStart(1053));
    EXPECT_EQ(control.StartVoiceService(), 1053);
    EXPECT_TRUE(control.StartFailed);
}

TEST_F(SimFixture, HandleInAnotherConnectionKeepsADeletedServiceAlive) {
    auto holder = openFile(clock);
    auto other = openFile(clock);
    ASSERT_TRUE(install(*other, program));
    // holder opens its own manager and service handles, which are kept until the connection itself
    // goes away.
    const HandleResult scm = holder->OpenSCManager(std::nullopt, std::nullopt, 1);
    const HandleResult held =
        holder->OpenService(scm.handle, u"ParlavoVC", scm::kServiceQueryStatus);
    ASSERT_NE(held.handle, 0u);

    NTServiceControl control(*other);
    // The delete succeeds, but the service stays visible and its name cannot be reused while
    // holder's handle is open.
    EXPECT_EQ(control.RemoveVoiceService(), 0);
    EXPECT_EQ(control.CheckServiceInstalled(), 0) << "still there while a handle is open";
    EXPECT_FALSE(install(*other, program)) << "the name stays marked for delete";

    holder.reset(); // a connection that goes away closes its handles
    EXPECT_NE(control.CheckServiceInstalled(), 0);
    EXPECT_TRUE(install(*other, program));
}

// A machine file's own bytes: the database and its write-ahead log. The shared-memory index
// beside them is not stored data; readers mark their place in it.
std::string storedBytes(const std::string& path) {
    // The write-ahead log is read as well, since committed data can sit there before a checkpoint.
    // The '\0' after each file's bytes keeps a byte moving from one file to the other from leaving
    // the result unchanged. A missing file adds only its separator.
    std::string bytes;
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(path + suffix, std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        bytes += '\0';
    }
    return bytes;
}

TEST_F(SimFixture, LookingAtTheMachineWritesNothing) {
    auto [tool, vcsim] = serviceRunningOnTwoConnections();
    ASSERT_TRUE(tool);
    NTServiceControl control(*tool);
    // Another service deleted while vcsim holds it: looking finds nothing to remove.
    ASSERT_TRUE(install(*vcsim, program, u"Held"));
    const Handle manager = vcsim->OpenSCManager(std::nullopt, std::nullopt, 1).handle;
    const Handle held = vcsim->OpenService(manager, u"Held", scm::kDelete).handle;
    ASSERT_NE(held, 0u);
    ASSERT_TRUE(vcsim->DeleteService(held).ok);

    const std::u16string keyPath = u"SYSTEM\\CurrentControlSet\\Services\\ParlavoVC";
    struct Read {
        const char* what;
        std::function<bool()> read;
    };
    // Each read is checked both for its answer and for leaving the database and log byte for byte
    // as they were.
    const Read reads[] = {
        {"the tool's poll",
         [&] {
             return control.CheckServiceInstalled() == 0 &&
                    control.ReadServiceState() == static_cast<std::int32_t>(scm::kRunning);
         }},
        {"the file probe", [&] { return control.FilePresent(fromUtf8(program)); }},
        {"the service deleted elsewhere", [&] { return tool->service(u"Held").has_value(); }},
        {"every service", [&] { return tool->services().has_value(); }},
        {"a registry key", [&] { return tool->registryKey(u"HKLM\\" + keyPath).has_value(); }},
        {"an opened registry key",
         [&] {
             // Opening with full access is still only a read: no key is created.
             RegKey key = 0;
             return tool->RegOpenKeyEx(kHkeyLocalMachine, keyPath, 0, reg::kKeyAllAccess, key) == 0;
         }},
        {"the settings", [&] { return tool->settings().has_value(); }},
    };
    const std::string path = folder.file("machine.db");
    for (const Read& r : reads) {
        const std::string before = storedBytes(path);
        EXPECT_TRUE(r.read()) << r.what;
        EXPECT_TRUE(storedBytes(path) == before) << r.what << " wrote to the machine file";
    }
    // Closing vcsim's only handle removes the deleted service. The tool's next look no longer
    // finds it.
    ASSERT_TRUE(vcsim->CloseServiceHandle(held).ok);
    EXPECT_FALSE(tool->service(u"Held")) << "gone with its last handle";
}

// What a change does to the tool's next look, in the tool's own words.
struct Change {
    const char* what;
    std::function<bool()> make; // true when the change was made
    std::function<bool()> seen; // the tool's next call, true when it shows the change
};

// The tool reads its machine from memory while the file is unchanged. Each change here is made
// while the tool's reads are warm, and must show at its very next call through a handle it holds.
TEST_F(SimFixture, AnotherConnectionsChangeShowsAtTheToolsNextCall) {
    auto [tool, vcsim] = serviceRunningOnTwoConnections();
    ASSERT_TRUE(tool);
    NTServiceControl other(*vcsim);
    // These handles are opened once and used for every change below, so each change is seen
    // through a handle opened before it was made.
    const Handle manager = tool->OpenSCManager(std::nullopt, std::nullopt, 1).handle;
    const Handle service = tool->OpenService(manager, u"ParlavoVC", scm::kServiceAllAccess).handle;
    ASSERT_NE(service, 0u);
    // A failed query gives 0, which matches no named state.
    const auto state = [&] {
        ServiceStatus status{};
        return tool->QueryServiceStatus(service, status).ok ? status.currentState : 0;
    };
    const auto error = [](const CallResult& result) { return result.error; };

    // The changes run in order and each starts from the state the previous one left. "faults
    // cleared" and "the hang ended" undo the change before them. "a delete" is refused to the tool
    // with marked-for-delete because its own handle keeps the service. After "a reset" the old
    // service handle is invalid, and the new service is opened through the manager handle from
    // before the reset.
    const Change changes[] = {
        {"sc stop", [&] { return other.StopVoiceService() == 0; },
         [&] { return state() == scm::kStopped; }},
        {"sc start", [&] { return other.StartVoiceService() == 0; },
         [&] { return state() == scm::kRunning; }},
        {"a fault", [&] { return vcsim->setFault("QueryServiceStatus", 1234); },
         [&] {
             ServiceStatus status{};
             return error(tool->QueryServiceStatus(service, status)) == 1234;
         }},
        {"faults cleared", [&] { return vcsim->clearFaults(); },
         [&] { return state() == scm::kRunning; }},
        {"a hung stop", [&] { return vcsim->setHang(Hang::Stop) && other.StopVoiceService() == 0; },
         [&] { return state() == scm::kStopPending; }},
        {"the hang ended", [&] { return vcsim->setHang(Hang::None); },
         [&] { return state() == scm::kStopped; }},
        {"a refused start", [&] { return vcsim->setRefuseStart(1053); },
         [&] { return error(tool->StartService(service, {})) == 1053; }},
        {"new timing",
         [&] {
             // The refusal is lifted first, or the tool's start would fail. A 5000 ms start then
             // stays pending at the tool's next call, because the clock is not moved.
             return vcsim->setRefuseStart(std::nullopt) && vcsim->setTiming({5000, 0});
         },
         [&] { return tool->StartService(service, {}).ok && state() == scm::kStartPending; }},
        {"a delete", [&] { return other.RemoveVoiceService() == 0; },
         [&] { return error(tool->DeleteService(service)) == err::kServiceMarkedForDelete; }},
        {"a reset", [&] { return vcsim->reset(); },
         [&] { return error(tool->StartService(service, {})) == err::kInvalidHandle; }},
        {"a new service", [&] { return install(*vcsim, program, u"Another"); },
         [&] { return tool->OpenService(manager, u"Another", 1).handle != 0; }},
    };
    // The warm read comes before each change, so a stale cached answer would show as a failed
    // check. ASSERT stops the loop at a change that could not be made, since every later entry
    // depends on it.
    for (const Change& change : changes) {
        state(); // the tool's reads are warm
        ASSERT_TRUE(change.make()) << change.what;
        EXPECT_TRUE(change.seen()) << change.what << " by another connection was not seen";
    }
}

// Whatever the tool changes itself shows at its next call, though no other connection has
// committed anything since its last read.
TEST_F(SimFixture, AnInstancesOwnChangeShowsAtItsNextCall) {
    // One connection, default timing and a clock that moves only when told. Each check therefore
    // runs against this connection's own writes.
    auto tool = openFile(clock);
    ASSERT_TRUE(install(*tool, program));
    NTServiceControl control(*tool);
    const auto state = [&] { return static_cast<std::uint32_t>(control.ReadServiceState()); };
    // A start with the clock still gives start-pending. Under Hang::Start it stays start-pending
    // even 60 s later, and ending the hang then gives running at once, since 1500 ms are long
    // past. A fault on OpenService makes the installed check return its code.
    const Change changes[] = {
        {"a start", [&] { return control.StartVoiceService() == 0; },
         [&] { return state() == scm::kStartPending; }},
        {"a hang", [&] { return tool->setHang(Hang::Start); },
         [&] {
             // A full minute against the default 1500 ms start shows that only the hang keeps the
             // state pending.
             clock.advance(60000);
             return state() == scm::kStartPending;
         }},
        {"the hang ended", [&] { return tool->setHang(Hang::None); },
         [&] { return state() == scm::kRunning; }},
        {"a stop", [&] { return control.StopVoiceService() == 0; },
         [&] { return state() == scm::kStopPending; }},
        {"a fault", [&] { return tool->setFault("OpenService", 5); },
         [&] { return control.CheckServiceInstalled() == 5; }},
        {"faults cleared", [&] { return tool->clearFaults(); },
         [&] { return control.CheckServiceInstalled() == 0; }},
        {"a removal",
         [&] {
             // Moving the clock first lets the stop begun by "a stop" finish, so the removal
             // leaves a stopped service that is gone at the next check.
             clock.advance(60000);
             return control.RemoveVoiceService() == 0;
         },
         [&] {
             return control.CheckServiceInstalled() ==
                    static_cast<std::int32_t>(err::kServiceDoesNotExist);
         }},
        {"an install", [&] { return install(*tool, program); },
         [&] { return control.CheckServiceInstalled() == 0; }},
        {"a reset", [&] { return tool->reset(); },
         [&] { return tool->services().has_value() && tool->services()->empty(); }},
    };
    for (const Change& change : changes) {
        // The installed check is the tool's regular poll. Making it before each change warms the
        // reads the next call could take from memory.
        control.CheckServiceInstalled(); // the tool's reads are warm
        ASSERT_TRUE(change.make()) << change.what;
        EXPECT_TRUE(change.seen()) << change.what << " by the tool itself was not seen";
    }
}

TEST_F(SimFixture, FileOfTheEarlierLayoutOpensNewerIsRefused) {
    struct Case {
        const char* schema;
        bool opens;
    };
    // Both files get the same edit, so the only difference between them is the stored schema
    // value. Value "1" must still open, and "3" must be refused.
    for (const Case c : {Case{"1", true}, Case{"3", false}}) {
        SCOPED_TRACE(c.schema);
        const std::string path = folder.file(std::string("schema") + c.schema + ".db");
        {
            auto made = SimMachine::open(path, clock);
            ASSERT_TRUE(made.machine) << made.error;
            ASSERT_TRUE(install(*made.machine, program));
        }
        // The file is changed directly through SQLite, with the machine closed, as another program
        // would change it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const std::string edit =
            "CREATE TABLE handles(id INTEGER PRIMARY KEY, service_id INTEGER NOT NULL); "
            "UPDATE settings SET value = '" +
            std::string(c.schema) + "' WHERE key = 'schema';";
        EXPECT_EQ(sqlite3_exec(db, edit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        auto reopened = SimMachine::open(path, clock);
        EXPECT_EQ(reopened.machine != nullptr, c.opens) << reopened.error;
        // An accepted older file still shows the installed service, stopped. A refused one names
        // the schema it found in its error text.
        if (reopened.machine)
            EXPECT_EQ(stateOf(*reopened.machine), scm::kStopped);
        else
            EXPECT_NE(reopened.error.find("schema 3"), std::string::npos) << reopened.error;
    }
}

TEST_F(SimFixture, FileMachineRunsOnTheWallClock) {
    EpochClock wall;
    // Opened with no clock, the machine runs on the wall clock, so the start time it stores is
    // real time in milliseconds.
    auto onWall = SimMachine::open(folder.file("machine.db"));
    ASSERT_TRUE(onWall.machine) << onWall.error;
    ASSERT_TRUE(install(*onWall.machine, program));
    NTServiceControl control(*onWall.machine);
    ASSERT_EQ(control.StartVoiceService(), 0);
    // The start began at or before this reading. At "after" it is still pending under the default
    // 1500 ms, and 1500 ms later it must be running.
    const std::int64_t after = wall.nowMs();

    // Another process reading the same file at a given wall time sees the same state.
    ManualClock reader;
    auto seen = openFile(reader);
    reader.set(after);
    EXPECT_EQ(stateOf(*seen), scm::kStartPending);
    reader.set(after + 1500);
    EXPECT_EQ(stateOf(*seen), scm::kRunning);
}

TEST_F(SimFixture, DefaultFileComesFromTheEnvironment) {
    // An empty value stands for "unset", which lets the same helper restore variables that were
    // absent before.
    const auto setEnv = [](const char* name, const std::string& value) {
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    };
    const char* savedMachine = std::getenv("VCSIM_MACHINE");
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copies are kept because a later setenv may overwrite the strings getenv returned.
    const std::string keepMachine = savedMachine ? savedMachine : "";
    const std::string keepState = savedState ? savedState : "";
    const std::string keepHome = savedHome ? savedHome : "";

    // VCSIM_MACHINE, when set, is used as the path as it stands.
    setEnv("VCSIM_MACHINE", folder.file("named.db"));
    EXPECT_EQ(SimMachine::defaultPath(), folder.file("named.db"));

    setEnv("VCSIM_MACHINE", "");
    // Without it, the file is machine.db in a vctool folder under XDG_STATE_HOME.
    setEnv("XDG_STATE_HOME", folder.file("state"));
    EXPECT_EQ(SimMachine::defaultPath(), folder.file("state") + "/vctool/machine.db");
    {
        // openDefault creates the vctool folder and the file when they are missing, as the stat
        // below checks.
        auto opened = SimMachine::openDefault();
        EXPECT_TRUE(opened.machine) << opened.error;
    }
    struct stat info {};
    EXPECT_EQ(::stat((folder.file("state") + "/vctool/machine.db").c_str(), &info), 0);

    setEnv("XDG_STATE_HOME", "");
    // Without either variable, the path falls back to .local/state under HOME.
    setEnv("HOME", folder.path());
    EXPECT_EQ(SimMachine::defaultPath(), folder.path() + "/.local/state/vctool/machine.db");

    // A variable that was unset or empty before the test ends unset.
    setEnv("VCSIM_MACHINE", keepMachine);
    setEnv("XDG_STATE_HOME", keepState);
    setEnv("HOME", keepHome);
}

TEST_F(SimFixture, UnusableFileIsReportedNotHidden) {
    // Both a folder and a file of 4096 'x' bytes must give a null machine with an error text,
    // never an empty machine.
    const auto opened = SimMachine::open(folder.path()); // a folder, not a database
    EXPECT_EQ(opened.machine, nullptr);
    EXPECT_FALSE(opened.error.empty());

    std::ofstream(folder.file("garbage.db")) << std::string(4096, 'x');
    const auto garbage = SimMachine::open(folder.file("garbage.db"));
    EXPECT_EQ(garbage.machine, nullptr);
    EXPECT_FALSE(garbage.error.empty());
}

// --- Faults ---

class FaultFixture : public SimFixture {
protected:
    // An in-memory machine on the fixture's clock. The manager and service handles are opened once
    // with full access so that call() can name any call.
    void SetUp() override {
        SimFixture::SetUp();
        machine = SimMachine::inMemory(clock);
        ASSERT_TRUE(install(*machine, program));
        manager = machine->OpenSCManager(std::nullopt, std::nullopt, scm::kManagerAllAccess).handle;
        service = machine->OpenService(manager, u"ParlavoVC", scm::kServiceAllAccess).handle;
        ASSERT_NE(service, 0u);
    }

    // Makes the named call once and gives its error code (0 on success).
    std::uint32_t call(std::string_view name) {
        ServiceStatus status{};
        // The buffer is large enough that QueryServiceConfig does not fail for size, which would
        // hide whether the fault fired.
        std::vector<std::byte> buffer(4096);
        std::uint32_t needed = 0;
        RegKey key = 0;
        std::uint32_t disposition = 0;
        const std::u16string path = u"SYSTEM\\CurrentControlSet\\Services\\ParlavoVC";
        if (name == "OpenSCManager")
            return machine->OpenSCManager(std::nullopt, std::nullopt, 1).error;
        if (name == "OpenService")
            return machine->OpenService(manager, u"ParlavoVC", 1).error;
        if (name == "QueryServiceStatus")
            return machine->QueryServiceStatus(service, status).error;
        if (name == "QueryServiceConfig")
            return machine->QueryServiceConfig(service, buffer, needed).error;
        if (name == "StartService")
            return machine->StartService(service, {}).error;
        if (name == "ControlService")
            return machine->ControlService(service, scm::kControlStop, status).error;
        if (name == "DeleteService")
            return machine->DeleteService(service).error;
        // Creates a second service named "Another". The fault test checks that no such service is
        // left behind.
        if (name == "CreateService") {
            CreateServiceArgs args;
            args.manager = manager;
            args.serviceName = u"Another";
            args.serviceType = scm::kWin32OwnProcess;
            args.startType = scm::kDemandStart;
            args.binaryPathName = fromUtf8(program);
            return machine->CreateService(args).error;
        }
        if (name == "RegOpenKeyEx")
            return static_cast<std::uint32_t>(
                machine->RegOpenKeyEx(kHkeyLocalMachine, path, 0, reg::kKeyAllAccess, key));
        // Creates a Sub key under the service's key. The fault test checks that it does not exist
        // after the faulted call.
        if (name == "RegCreateKeyEx")
            return static_cast<std::uint32_t>(
                machine->RegCreateKeyEx(kHkeyLocalMachine, path + u"\\Sub", 0, std::nullopt, 0,
                                        reg::kKeyAllAccess, nullptr, key, &disposition));
        // Sets value V on the root of HKEY_LOCAL_MACHINE. The fault test checks that the root
        // still has no values.
        if (name == "RegSetValueEx")
            return static_cast<std::uint32_t>(
                machine->RegSetValueEx(kHkeyLocalMachine, std::u16string(u"V"), 0, reg::kSz, u"x"));
        if (name == "FileLength")
            return machine->FileLength(fromUtf8(program)).error;
        ADD_FAILURE() << "no call named " << name;
        return 0;
    }

    std::unique_ptr<SimMachine> machine;
    Handle manager = 0;
    Handle service = 0;
};

TEST_F(FaultFixture, EveryCallCanBeMadeToFailWithoutEffect) {
    // Only one fault is set at a time, and it is cleared before the next name. After each faulted
    // call, the service must still be stopped and not marked for delete, with no new service, key
    // or value.
    for (const std::string_view name : kCallNames) {
        SCOPED_TRACE(std::string(name));
        ASSERT_TRUE(machine->setFault(name, 1234));
        EXPECT_EQ(call(name), 1234u);
        EXPECT_EQ(stateOf(*machine), scm::kStopped);
        EXPECT_FALSE(machine->service(u"ParlavoVC")->markedForDelete);
        EXPECT_FALSE(machine->service(u"Another"));
        EXPECT_FALSE(
            machine->registryKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ParlavoVC\\Sub"));
        EXPECT_TRUE(machine->registryKey(u"HKLM")->values.empty());
        ASSERT_TRUE(machine->clearFaults());
    }
    // With the faults gone the calls work again.
    for (const std::string_view name : {"OpenService", "QueryServiceStatus", "RegOpenKeyEx",
                                        "RegSetValueEx", "FileLength", "StartService"})
        EXPECT_EQ(call(name), 0u) << name;
}

TEST_F(FaultFixture, UnknownCallsAndZeroCodesAreNotFaults) {
    // The name must be one of the known calls exactly, and 0 is not a failure code. Both are
    // refused, and no fault is stored.
    EXPECT_FALSE(machine->setFault("OpenServiceW", 5));
    EXPECT_FALSE(machine->setFault("OpenService", 0));
    EXPECT_TRUE(machine->settings()->faults.empty());
}

TEST_F(FaultFixture, OpenServiceFaultMakesTheServiceLookUninstalled) {
    NTServiceControl control(*machine);
    ASSERT_TRUE(machine->setFault("OpenService", 5));
    // With OpenService failing, the tool sees the service as not installed. It reads state 0 and
    // fails to start with the open's code.
    EXPECT_EQ(control.CheckServiceInstalled(), 5);
    EXPECT_EQ(control.ReadServiceState(), 0);
    EXPECT_EQ(control.StartVoiceService(), 5);
    EXPECT_FALSE(control.StartFailed) << "a failed open is not a refused start";
}

TEST_F(FaultFixture, HangKeepsAServicePendingUntilCleared) {
    NTServiceControl control(*machine);
    ASSERT_TRUE(machine->setHang(Hang::Start));
    ASSERT_EQ(control.StartVoiceService(), 0);
    clock.advance(60000);
    // Under Hang::Start the service is still start-pending a minute on, and it refuses a stop
    // control.
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kStartPending));
    EXPECT_EQ(control.StopVoiceService(), static_cast<std::int32_t>(err::kServiceCannotAcceptCtrl));

    // Deleted while hung, it stays until the hang ends and it is stopped.
    EXPECT_EQ(control.RemoveVoiceService(), 0);
    // Closing the fixture's handle leaves no handle open. The service is still there because it
    // has not stopped.
    machine->CloseServiceHandle(service);
    EXPECT_EQ(control.CheckServiceInstalled(), 0);

    ASSERT_TRUE(machine->setHang(Hang::Stop));
    // Swapping the start hang for a stop hang ends the start at once, because its 1500 ms are long
    // past.
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kRunning));
    EXPECT_EQ(control.StopVoiceService(), 0);
    clock.advance(60000);
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kStopPending));

    ASSERT_TRUE(machine->setHang(Hang::None));
    // Ending the hang lets the stop finish. With the service deleted and no handle left, it is
    // gone.
    EXPECT_NE(control.CheckServiceInstalled(), 0) << "stopped, deleted, no handle left";
}

TEST_F(FaultFixture, RefusedStartLeavesTheServiceStopped) {
    NTServiceControl control(*machine);
    ASSERT_TRUE(machine->setRefuseStart(1053));
    EXPECT_EQ(control.StartVoiceService(), 1053);
    EXPECT_TRUE(control.StartFailed);
    // However long the refused service waits, it stays stopped. Lifting the refusal lets the next
    // start succeed.
    clock.advance(5000);
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kStopped));
    ASSERT_TRUE(machine->setRefuseStart(std::nullopt));
    EXPECT_EQ(control.StartVoiceService(), 0);
}

TEST_F(FaultFixture, TimingSetsHowLongPendingStatesLast) {
    NTServiceControl control(*machine);
    ASSERT_TRUE(machine->setTiming({200, 50}));
    ASSERT_EQ(control.StartVoiceService(), 0);
    // 199 ms is one short of the 200 ms start time, and the extra 1 ms reaches it.
    clock.advance(199);
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kStartPending));
    clock.advance(1);
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kRunning));
    ASSERT_EQ(control.StopVoiceService(), 0);

    // A change of timing applies to the next pending state, not the one under way.
    ASSERT_TRUE(machine->setTiming({200, 5000}));
    // The stop began under the 50 ms stop time, so it ends after 50 ms even though the new setting
    // says 5000.
    clock.advance(50);
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kStopped));
    // A negative time is refused.
    EXPECT_FALSE(machine->setTiming({-1, 0}));
}

TEST_F(FaultFixture, DefaultTimingIsWhatTheToolExpects) {
    NTServiceControl control(*machine);
    ASSERT_EQ(control.StartVoiceService(), 0);
    // Default start-pending lasts 1500 ms: pending at 1499, over at 1500. The stop then lasts 1000
    // ms: pending at 999, stopped at 1000.
    clock.advance(1499);
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kStartPending));
    clock.advance(1);
    EXPECT_EQ(control.StopVoiceService(), 0);
    clock.advance(999);
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kStopPending));
    clock.advance(1);
    EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(scm::kStopped));
}

TEST_F(FaultFixture, CodePageDefaultsToWesternAndCanBeChanged) {
    EXPECT_EQ(machine->codePage(), "windows-1252");
    ASSERT_TRUE(machine->setCodePage("windows-1250"));
    EXPECT_EQ(machine->codePage(), "windows-1250");
    // An empty code page name is refused, and the previous one stays.
    EXPECT_FALSE(machine->setCodePage(""));
}

TEST_F(FaultFixture, ResetEmptiesTheMachineAndInvalidatesHandles) {
    ASSERT_TRUE(machine->setFault("OpenService", 5));
    ASSERT_TRUE(machine->setHang(Hang::Stop));
    // Reset clears faults, hang, timing and services, and removes the service's registry key but
    // keeps the Services key above it. The service handle opened before the reset is invalid
    // afterwards.
    ASSERT_TRUE(machine->reset());
    EXPECT_TRUE(machine->services()->empty());
    const auto settings = machine->settings();
    EXPECT_TRUE(settings->faults.empty());
    EXPECT_EQ(settings->hang, Hang::None);
    EXPECT_EQ(settings->timing.startPendingMs, 1500);
    EXPECT_FALSE(machine->registryKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ParlavoVC"));
    EXPECT_TRUE(machine->registryKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Services"));
    ServiceStatus status{};
    EXPECT_EQ(machine->QueryServiceStatus(service, status).error, err::kInvalidHandle);
}

// --- What the tool leaves in the registry ---

TEST_F(SimFixture, CreateServiceClearsValuesWrittenEarlier) {
    auto machine = SimMachine::inMemory(clock);
    // A description written while the service did not exist creates the key by itself.
    Install installer(*machine);
    // The description is written before the service exists, so this write creates the service's
    // key on its own.
    installer.WriteServiceDescription(u"Stale", kServiceKeyPath);
    const std::u16string keyPath =
        u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ParlavoVC";
    ASSERT_TRUE(machine->registryKey(keyPath));

    CreateServiceArgs args;
    args.manager = machine->OpenSCManager(std::nullopt, std::nullopt, 2).handle;
    args.serviceName = u"ParlavoVC";
    args.serviceType = scm::kWin32OwnProcess;
    args.startType = scm::kAutoStart;
    args.binaryPathName = fromUtf8(program);
    // Creating the service over that key must drop the stale Description value.
    ASSERT_NE(machine->CreateService(args).handle, 0u);
    const auto key = machine->registryKey(keyPath);
    ASSERT_TRUE(key);
    for (const auto& value : key->values)
        EXPECT_NE(value.name, u"Description");
    // The key's path comes back in the long HKEY_LOCAL_MACHINE form used in the lookup.
    EXPECT_EQ(key->path, keyPath);
}

TEST_F(SimFixture, InstallLeavesTheServiceAndItsDescriptionAsWindowsWould) {
    auto machine = SimMachine::inMemory(clock);
    ASSERT_TRUE(install(*machine, program));
    // Service names are found regardless of case, and the stored name keeps the case it was
    // created with. Registry paths are also looked up regardless of case below.
    const auto info = machine->service(u"parlavovc");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, u"ParlavoVC");
    EXPECT_EQ(info->config.serviceType, scm::kWin32OwnProcess);
    EXPECT_EQ(info->config.startType, scm::kAutoStart);
    // Install puts the service in group "1" as the first tag there, and a service that never ran
    // reports kServiceNeverStarted.
    EXPECT_EQ(info->config.loadOrderGroup, u"1");
    EXPECT_EQ(info->config.tag, 1u);
    EXPECT_EQ(info->config.startName, u"LocalSystem");
    EXPECT_EQ(info->win32ExitCode, kServiceNeverStarted);

    const auto key = machine->registryKey(u"HKLM\\system\\currentcontrolset\\services\\PARLAVOVC");
    ASSERT_TRUE(key);
    ASSERT_FALSE(key->values.empty());
    const RegistryValue description = key->values.back();
    EXPECT_EQ(description.name, u"Description");
    EXPECT_EQ(description.type, reg::kSz);
    EXPECT_EQ(description.data, u"Parlavo Voice Chat Server");
}

TEST_F(SimFixture, TagsCountUpWithinAGroup) {
    auto machine = SimMachine::inMemory(clock);
    ASSERT_TRUE(install(*machine, program, u"First"));
    ASSERT_TRUE(install(*machine, program, u"Second"));
    // A second service in the same group gets the next tag.
    EXPECT_EQ(machine->service(u"First")->config.tag, 1u);
    EXPECT_EQ(machine->service(u"Second")->config.tag, 2u);
}

TEST_F(SimFixture, StartFindsTheProgramOnThisFileSystem) {
    auto machine = SimMachine::inMemory(clock);
    const std::string spaced = folder.file("Voice Server");
    ASSERT_EQ(::mkdir(spaced.c_str(), 0700), 0);
    std::ofstream(spaced + "/svc.exe") << "MZ";
    struct Case {
        std::string path;
        std::uint32_t error;
    };
    // Creating the service never checks the path; only the start does. Both a plain path and a
    // quoted path with spaces and arguments start. A missing file, a folder and a Windows path not
    // on this file system all fail with kFileNotFound.
    const Case cases[] = {
        {program, 0},
        {"\"" + spaced + "/svc.exe\" -service", 0},
        {folder.file("Missing.exe"), err::kFileNotFound},
        {folder.path(), err::kFileNotFound}, // a folder is not a program
        {"C:\\Windows\\notepad.exe", err::kFileNotFound},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs its own service name (Svc1, Svc2, ...), since a name cannot be created
        // twice.
        const std::u16string name = u"Svc" + fromUtf8(std::to_string(++n));
        CreateServiceArgs args;
        args.manager = machine->OpenSCManager(std::nullopt, std::nullopt, 2).handle;
        args.serviceName = name;
        args.desiredAccess = scm::kServiceStart;
        args.serviceType = scm::kWin32OwnProcess;
        args.startType = scm::kDemandStart;
        args.binaryPathName = fromUtf8(c.path);
        const HandleResult created = machine->CreateService(args);
        ASSERT_NE(created.handle, 0u) << c.path;
        EXPECT_EQ(machine->StartService(created.handle, {}).error, c.error) << c.path;
    }
}

TEST_F(SimFixture, FileLengthReadsTheRealFileSystem) {
    auto machine = SimMachine::inMemory(clock);
    std::ofstream(folder.file("empty.xml"));
    std::ofstream(folder.file("five.xml")) << "12345";
    struct Case {
        std::string path;
        std::optional<std::uint64_t> length;
    };
    // An empty file gives length 0, which must not be confused with "no file". A missing file, a
    // path through a regular file, a folder and an empty path all give no length.
    const Case cases[] = {
        {folder.file("empty.xml"), 0},
        {folder.file("five.xml"), 5},
        {folder.file("missing.xml"), std::nullopt},
        {folder.file("five.xml/inside"), std::nullopt},
        {folder.path(), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const FileLengthResult result = machine->FileLength(fromUtf8(c.path));
        EXPECT_EQ(result.length, c.length) << c.path;
        // The error is 0 exactly when a length is returned.
        EXPECT_EQ(result.error == 0, c.length.has_value()) << c.path;
    }
}

} // namespace
} // namespace vc::sim
