// The Start, Stop and Restart commands on the forms double and the simulated machine.
#include "tests/unit/window/WindowFixture.h"

#include <algorithm>
#include <functional>

namespace vc::test {
namespace {

using Start = WindowTest;

TEST_F(Start, InstallsAMissingServiceThenStartsIt) {
    withBothFiles();
    firstPoll();
    host.clearLog();
    host.click(lblStart);

    ASSERT_EQ(machine.creates.size(), 1u);
    const CreateServiceArgs& created = machine.creates[0];
    EXPECT_EQ(created.serviceName, u"ParlavoVC");
    EXPECT_EQ(created.displayName, u"PV Voice Chat Server");
    EXPECT_EQ(created.binaryPathName, programPath());
    EXPECT_EQ(created.serviceType, scm::kWin32OwnProcess);
    EXPECT_EQ(created.startType, scm::kAutoStart);
    EXPECT_EQ(created.serviceStartName, std::nullopt);
    EXPECT_EQ(created.password, std::nullopt); // the description is no password
    EXPECT_EQ(machine.descriptions, (std::vector<std::u16string>{u"Parlavo Voice Chat Server"}));
    EXPECT_EQ(machine.fileQueries,
              (std::vector<std::u16string>{appFolder() + u"QuorlaVoIP.xml", programPath()}));
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"create", "start"}));

    // Grey, enabled by the refresh that found it stopped, then disabled by the command; the
    // last refresh sees the start pending.
    EXPECT_EQ(host.describedLog(),
              (std::vector<std::string>{"lblStop forecolor 0x000000", "lblStart forecolor 0x787878",
                                        "lblRestart forecolor 0x000000", "lblStop enabled 0",
                                        "lblRestart enabled 0", "lblStart enabled 1",
                                        "lblStatus caption Stopped", "lblStart enabled 0",
                                        "lblStop enabled 0", "lblRestart enabled 0",
                                        "lblStart enabled 0", "Tmr_error timer 1"}));
    EXPECT_EQ(form.ServiceState, 2);

    host.runUntil([&] { return host.caption(lblStatus) == u"Running"; });
    EXPECT_TRUE(host.enabled(lblStop));
    EXPECT_TRUE(host.enabled(lblRestart));
    EXPECT_FALSE(host.enabled(lblStart));
    EXPECT_EQ(host.foreColor(lblStart), kCommandGrey);
}

class StartInAFolderWithASpace : public WindowTest {
protected:
    StartInAFolderWithASpace() : WindowTest("vctool window ") {}
};

TEST_F(StartInAFolderWithASpace, QuotesTheProgramPathAndTheServiceRuns) {
    withBothFiles();
    host.click(lblStart);
    ASSERT_EQ(machine.creates.size(), 1u);
    EXPECT_EQ(machine.creates[0].binaryPathName, u"\"" + programPath() + u"\"");
    host.runFor(2000);
    EXPECT_EQ(serviceState(), scm::kRunning);
}

class StartMissingFile : public WindowTest,
                         public ::testing::WithParamInterface<std::vector<const char*>> {};

TEST_P(StartMissingFile, TellsTheUserAndEndsWithoutInstalling) {
    // The title has an entry too: a box's title is never looked up, its text is.
    form.LanguageText =
        std::u16string(u"x\r\nParlavo=>Parlavo traduit\r\n") + kMissing + u"=>Datei fehlt\r\n";
    for (const char* name : GetParam())
        withFile(name);
    firstPoll();
    host.clearLog();
    std::optional<std::vector<std::string>> changedBeforeTheBox;
    host.onMessageBox = [&](const MessageBoxCall&) { changedBeforeTheBox = host.describedLog(); };
    host.scheduleClick(clock.nowMs() + 100, lblStart);  // while the box is open: blocked
    host.scheduleClick(clock.nowMs() + 5000, lblStart); // after the end: never delivered
    host.click(lblStart);

    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, u"Datei fehlt");
    EXPECT_EQ(host.messageBoxes()[0].title, u"Parlavo");
    EXPECT_TRUE(host.ended());
    EXPECT_EQ(host.endedAtMs(), host.messageBoxes()[0].closedAtMs) << "ends once the box is closed";
    EXPECT_EQ(machine.fileQueries.size(), 2u); // both files are always probed
    EXPECT_TRUE(machine.creates.empty());
    EXPECT_FALSE(serviceExists());
    EXPECT_EQ(changedBeforeTheBox, std::vector<std::string>{}) << "no label is changed";
    EXPECT_EQ(host.blockedInput(), 1);

    const auto delivered = host.deliveries().size();
    host.runFor(10000);
    EXPECT_EQ(host.deliveries().size(), delivered);
}

INSTANTIATE_TEST_SUITE_P(Files, StartMissingFile,
                         ::testing::Values(std::vector<const char*>{"QuorlaVoIP.xml"},
                                           std::vector<const char*>{"PVVoIPService.exe"},
                                           std::vector<const char*>{}));

// The service runs as the system from the tool's folder: it is never installed from where
// someone else could change what it runs.
struct OpenLocation {
    const char* name;
    // The path that others may change, given the tool's folder (no separator at its end).
    std::function<std::u16string(const MemoryFileSystem&, const std::u16string&)> path;
    unsigned changes;
};

std::ostream& operator<<(std::ostream& os, const OpenLocation& c) {
    return os << c.name;
}

class StartFromAnOpenLocation : public WindowTest,
                                public ::testing::WithParamInterface<OpenLocation> {};

TEST_P(StartFromAnOpenLocation, TellsTheUserAndInstallsNothing) {
    withBothFiles();
    files.openTo(GetParam().path(files, host.folder), GetParam().changes);
    form.LanguageText = std::u16string(u"x\r\nParlavo=>Parlavo traduit\r\n") + kOpenFolder +
                        u"=>Dossier ouvert\r\n";
    firstPoll();
    host.clearLog();
    std::optional<std::vector<std::string>> changedBeforeTheBox;
    host.onMessageBox = [&](const MessageBoxCall&) { changedBeforeTheBox = host.describedLog(); };
    host.click(lblStart);

    ASSERT_EQ(host.messageBoxes().size(), 1u);
    // Translated, then the path that others could change, for whoever has to put it right.
    EXPECT_EQ(host.messageBoxes()[0].text,
              u"Dossier ouvert\n\n" + GetParam().path(files, host.folder));
    EXPECT_EQ(host.messageBoxes()[0].title, u"Parlavo");
    EXPECT_TRUE(machine.creates.empty());
    EXPECT_FALSE(serviceExists());
    EXPECT_FALSE(host.ended()) << "the tool stays open";
    EXPECT_EQ(changedBeforeTheBox, std::vector<std::string>{}) << "no label is changed";

    // It goes on polling, and Start can be pressed again once the folder is made safe.
    files.protections.clear();
    host.runFor(800);
    EXPECT_TRUE(host.enabled(lblStart));
    host.click(lblStart);
    EXPECT_EQ(machine.creates.size(), 1u);
    host.runFor(2000);
    EXPECT_EQ(serviceState(), scm::kRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, StartFromAnOpenLocation,
    ::testing::Values(
        OpenLocation{"FolderOthersMayWrite",
                     [](const MemoryFileSystem&, const std::u16string& folder) { return folder; },
                     change::kWriteContent | change::kAppendContent | change::kDeleteChild},
        OpenLocation{"SafeFolderUnderAParentOthersMayWrite",
                     [](const MemoryFileSystem& fs, const std::u16string& folder) {
                         return fs.parentFolder(folder).value_or(u"?");
                     },
                     change::kWriteContent | change::kAppendContent | change::kDeleteChild},
        OpenLocation{"ProgramOthersMayWrite",
                     [](const MemoryFileSystem&, const std::u16string& folder) {
                         return folder + u"/PVVoIPService.exe";
                     },
                     change::kWriteContent}),
    [](const auto& p) { return std::string(p.param.name); });

// Started through a link (a junction made in a folder anyone may write, say), the service is
// installed from where the link leads now: it could be pointed elsewhere later.
TEST_F(Start, InstallsFromWhereTheToolsFolderReallyIs) {
    withBothFiles();
    const TempFolder elsewhere("vctool-real-");
    const std::u16string real = fromUtf8(elsewhere.path().string());
    for (const char* name : {"PVVoIPService.exe", "QuorlaVoIP.xml"})
        std::ofstream(elsewhere.path() / name) << "MZ";
    files.links[host.folder] = real;
    files.folders[real];
    host.click(lblStart);
    ASSERT_EQ(machine.creates.size(), 1u);
    EXPECT_EQ(machine.creates[0].binaryPathName, real + u"/PVVoIPService.exe");
    host.runFor(2000);
    EXPECT_EQ(serviceState(), scm::kRunning);
}

TEST_F(Start, RecoveryInstallsNothingOnceOthersCanChangeTheFolder) {
    installed(scm::kStopped);
    machine.refuseNextStarts = 1;
    firstPoll();
    // Opened up after the service was installed: the recovery's install looks again.
    files.openTo(host.folder, change::kWriteContent);
    host.click(lblStart);
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"start", "stop", "delete"}));
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, kOpenFolder + (u"\n\n" + host.folder));
    EXPECT_FALSE(host.ended());
    host.runFor(2000);
    EXPECT_FALSE(serviceExists());
    EXPECT_TRUE(host.enabled(lblStart));
}

TEST_F(Start, StartsAnInstalledStoppedServiceWithoutInstalling) {
    installed(scm::kStopped);
    firstPoll();
    host.click(lblStart);
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"start"}));
    EXPECT_TRUE(machine.fileQueries.empty());
    EXPECT_EQ(serviceState(), scm::kStartPending);
}

class StartFindingItBusy;

struct BusyCase {
    const char* name;
    // Runs to a poll that enables Start; then the service is started elsewhere.
    std::function<void(StartFindingItBusy&)> startedElsewhere;
    std::vector<std::string> refresh; // what the command's own refresh sets
};
void PrintTo(const BusyCase& c, std::ostream* os) {
    *os << c.name;
}

class StartFindingItBusy : public WindowTest, public ::testing::WithParamInterface<BusyCase> {
public:
    using WindowTest::firstPoll;
    using WindowTest::installed;
    using WindowTest::startTaking;
};

const std::vector<std::string> kRunningRefresh = {
    "lblRestart forecolor 0x000000", "lblStop enabled 1", "lblRestart enabled 1",
    "lblStart enabled 0", "lblStatus caption Running"};

// Start's own refresh finds the service running or on its way: the command ends there. Without
// that step it would stop a service that was started elsewhere since the last poll.
TEST_P(StartFindingItBusy, EndsAfterItsRefreshWithoutAnyRequest) {
    GetParam().startedElsewhere(*this);
    ASSERT_TRUE(host.enabled(lblStart));
    const auto stateBefore = serviceState();
    host.clearLog();

    host.click(lblStart);

    EXPECT_EQ(machine.calls, std::vector<std::string>{}) << "no start, stop or install";
    std::vector<std::string> expected = {"lblStop forecolor 0x000000",
                                         "lblStart forecolor 0x787878",
                                         "lblRestart forecolor 0x000000"};
    expected.insert(expected.end(), GetParam().refresh.begin(), GetParam().refresh.end());
    EXPECT_EQ(host.describedLog(), expected);
    EXPECT_EQ(serviceState(), stateBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Elsewhere, StartFindingItBusy,
    ::testing::Values(BusyCase{"Running",
                               [](StartFindingItBusy& w) {
                                   w.installed(scm::kStopped);
                                   w.firstPoll();
                                   w.startTaking(0);
                               },
                               kRunningRefresh},
                      BusyCase{"StartPending",
                               [](StartFindingItBusy& w) {
                                   w.installed(scm::kStopped);
                                   w.firstPoll();
                                   w.startTaking(5000);
                               },
                               {"lblStop enabled 0", "lblRestart enabled 0", "lblStart enabled 0",
                                "Tmr_error timer 1"}},
                      // Not installed at the last poll; installed and started since.
                      BusyCase{"InstalledAndRunning",
                               [](StartFindingItBusy& w) {
                                   w.firstPoll();
                                   w.installed(scm::kRunning);
                               },
                               kRunningRefresh}),
    [](const auto& p) { return std::string(p.param.name); });

class StartOnAStaleState;

struct StaleCase {
    const char* name;
    // Leaves ServiceState at a reading made before the service went away (or at none).
    std::function<void(StartOnAStaleState&)> setUp;
    std::int32_t staleState;
    bool stopAsked, startAsked;
};
void PrintTo(const StaleCase& c, std::ostream* os) {
    *os << c.name;
}

class StartOnAStaleState : public WindowTest, public ::testing::WithParamInterface<StaleCase> {
public:
    using WindowTest::deletedElsewhere;
    using WindowTest::installed;
    RecordingMachine& recording() { return machine; }
    void goneAfterAPollReading(std::uint32_t state) {
        installed(scm::kRunning);
        recording().forcedState = state;
        host.runFor(800);
        recording().forcedState.reset();
        deletedElsewhere();
        host.runFor(800);
    }
};

// Installing is refused (the service is still marked for delete), so the refresh finds nothing
// installed and enables Start again; the command acts on the state of an earlier reading.
TEST_P(StartOnAStaleState, ActsOnTheEarlierReading) {
    GetParam().setUp(*this);
    withBothFiles();
    sim->setFault("CreateService", err::kServiceMarkedForDelete);
    ASSERT_EQ(form.ServiceState, GetParam().staleState);
    ASSERT_TRUE(host.enabled(lblStart));

    machine.opens.clear();
    host.click(lblStart);
    const auto asked = [&](std::uint32_t access) {
        return std::find(machine.opens.begin(), machine.opens.end(), access) != machine.opens.end();
    };
    EXPECT_EQ(asked(scm::kServiceStop), GetParam().stopAsked);
    EXPECT_EQ(asked(scm::kServiceStart), GetParam().startAsked);
    EXPECT_TRUE(host.enabled(lblStart)); // the last refresh still finds nothing installed
    EXPECT_EQ(host.caption(lblStatus), u"Stopped");
}

INSTANTIATE_TEST_SUITE_P(
    Readings, StartOnAStaleState,
    ::testing::Values(
        StaleCase{"NoReadingYet", [](StartOnAStaleState&) {}, 0, false, false},
        StaleCase{"Stopped", [](StartOnAStaleState& w) { w.goneAfterAPollReading(1); }, 1, false,
                  true},
        StaleCase{"StopPending", [](StartOnAStaleState& w) { w.goneAfterAPollReading(3); }, 3,
                  false, false},
        StaleCase{"Running", [](StartOnAStaleState& w) { w.goneAfterAPollReading(4); }, 4, true,
                  false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Start, RefusedStartRunsTheRecoveryOnce) {
    installed(scm::kStopped);
    machine.refuseNextStarts = 1;
    firstPoll();
    host.click(lblStart);
    EXPECT_EQ(machine.calls,
              (std::vector<std::string>{"start", "stop", "delete", "create", "start"}));
    EXPECT_EQ(host.sleeps(), (std::vector<std::int64_t>{5}));
    ASSERT_EQ(machine.creates.size(), 1u);
    EXPECT_EQ(machine.creates[0].password, std::nullopt);
    EXPECT_FALSE(service.StartFailed);
    host.runFor(2000);
    EXPECT_EQ(serviceState(), scm::kRunning);
}

TEST_F(Start, RefusedSecondStartIsLeftForTheNextStart) {
    installed(scm::kStopped);
    machine.refuseNextStarts = 2;
    firstPoll();
    host.click(lblStart);
    EXPECT_EQ(std::count(machine.calls.begin(), machine.calls.end(), "start"), 2);
    EXPECT_TRUE(service.StartFailed);
    EXPECT_TRUE(serviceExists());
    EXPECT_EQ(serviceState(), scm::kStopped);
}

// A refusal left over from an earlier command must not get an accepted start undone.
TEST_F(Start, StaleStartFailedLeavesAnAcceptedStartAlone) {
    installed(scm::kStopped);
    machine.refuseNextStarts = 1;
    service.StartVoiceService(); // refused earlier, e.g. inside a Restart
    ASSERT_TRUE(service.StartFailed);
    machine.calls.clear();
    firstPoll();

    host.click(lblStart);
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"start"}));
    EXPECT_TRUE(host.sleeps().empty());
    EXPECT_FALSE(service.StartFailed);
    host.runFor(2000);
    EXPECT_TRUE(serviceExists());
    EXPECT_EQ(serviceState(), scm::kRunning);
}

using Stop = WindowTest;

TEST_F(Stop, WaitsThroughStopPendingThenRemovesTheService) {
    installed(scm::kRunning);
    firstPoll();
    host.click(lblStop); // at 800; stop pending until 1800

    EXPECT_EQ(machine.calls, (std::vector<std::string>{"stop", "stop", "delete"}));
    EXPECT_FALSE(serviceExists());
    EXPECT_EQ(clock.nowMs(), 2400); // the first poll that read "stopped"
    // The polls ran nested in the click, and the wait rested between them.
    EXPECT_EQ(host.ticksOf(tmrcheck), (std::vector<std::int64_t>{800, 1600, 2400}));
    for (const Delivery& d : host.deliveries()) {
        if (d.atMs > 800) {
            EXPECT_EQ(d.depth, 2);
        }
    }
    EXPECT_EQ(host.doEventsCalls(), 1);
    EXPECT_GE(host.waitCalls(), 2);

    host.runFor(800);
    EXPECT_TRUE(host.enabled(lblStart));
    EXPECT_FALSE(host.enabled(lblStop));
    EXPECT_EQ(host.caption(lblStatus), u"Stopped");
}

using Restart = WindowTest;

TEST_F(Restart, EndsWithTheServiceRunningAndRestartEnabledAndBlack) {
    installed(scm::kRunning);
    firstPoll();
    host.click(lblRestart);
    EXPECT_EQ(serviceState(), scm::kRunning);
    EXPECT_EQ(form.ServiceState, 4);
    EXPECT_TRUE(host.enabled(lblRestart));
    EXPECT_EQ(host.foreColor(lblRestart), kBlack);
    EXPECT_EQ(host.caption(lblStatus), u"Running");
    const auto log = host.describedLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "lblRestart enabled 1");
    EXPECT_EQ(log.back(), "lblRestart forecolor 0x000000");
}

// Restart's start is refused: it waits for "running" while the user clicks Start, which runs
// inside the wait and gets the service going, after which the Restart finishes.
TEST_F(Restart, ClickDuringTheWaitRunsNested) {
    installed(scm::kRunning);
    machine.refuseNextStarts = 1;
    firstPoll();
    host.scheduleClick(5000, lblStart);
    host.click(lblRestart);

    EXPECT_EQ(host.clicksWithDepth(),
              (std::vector<std::pair<ControlId, int>>{{lblRestart, 1}, {lblStart, 2}}));
    EXPECT_EQ(serviceState(), scm::kRunning);
    EXPECT_TRUE(host.enabled(lblRestart));
    EXPECT_EQ(host.foreColor(lblRestart), kBlack);
    EXPECT_FALSE(service.StartFailed);
    EXPECT_EQ(std::count(machine.calls.begin(), machine.calls.end(), "delete"), 0);
}

struct DoubleClickCase {
    const char* name;
    Ctl command;
    std::vector<std::string> calls;
    std::uint32_t serviceAfter; // 0: gone
};
void PrintTo(const DoubleClickCase& c, std::ostream* os) {
    *os << c.name;
}

class DoubleClick : public WindowTest, public ::testing::WithParamInterface<DoubleClickCase> {};

// Stop and Restart disable their own label at once, so the second click of a double click
// reaches a disabled label while the first one waits, and does nothing.
TEST_P(DoubleClick, TheSecondClickDoesNothing) {
    installed(scm::kRunning);
    firstPoll();
    host.scheduleClick(clock.nowMs() + 250, GetParam().command);
    ASSERT_NO_THROW({
        host.click(GetParam().command);
        host.runFor(3000);
    }) << "the command never finished";

    std::vector<ControlId> clicks;
    for (const Delivery& d : host.deliveries()) {
        if (d.kind == Delivery::Kind::Click)
            clicks.push_back(d.id);
    }
    EXPECT_EQ(clicks, std::vector<ControlId>{GetParam().command}) << "the second click ran";
    EXPECT_EQ(machine.calls, GetParam().calls);
    EXPECT_EQ(serviceState(), GetParam().serviceAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DoubleClick,
    ::testing::Values(DoubleClickCase{"Stop", lblStop, {"stop", "stop", "delete"}, 0},
                      // Ends with the service running, and does not hang.
                      DoubleClickCase{"Restart", lblRestart, {"stop", "start"}, scm::kRunning}),
    [](const auto& p) { return std::string(p.param.name); });

struct ColourCase {
    const char* name;
    Ctl command;
    std::vector<std::string> colours;
};
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandColours : public WindowTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(CommandColours, AreSetInTheCommandsOrder) {
    installed(GetParam().command == lblStart ? scm::kStopped : scm::kRunning);
    firstPoll();
    host.clearLog();
    host.click(GetParam().command);
    std::vector<std::string> colours;
    for (const std::string& line : host.describedLog()) {
        if (line.find("forecolor") != std::string::npos)
            colours.push_back(line);
    }
    EXPECT_EQ(colours, GetParam().colours);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandColours,
    ::testing::Values(
        ColourCase{"Start",
                   lblStart,
                   {"lblStop forecolor 0x000000", "lblStart forecolor 0x787878",
                    "lblRestart forecolor 0x000000"}},
        ColourCase{"Stop", lblStop, {"lblStart forecolor 0x000000", "lblStop forecolor 0x787878"}},
        // The poll that sees it running sets Restart black, and so does the command's end.
        ColourCase{"Restart",
                   lblRestart,
                   {"lblStop forecolor 0x000000", "lblRestart forecolor 0x787878",
                    "lblRestart forecolor 0x000000", "lblRestart forecolor 0x000000"}}),
    [](const auto& p) { return std::string(p.param.name); });

struct CloseCase {
    const char* name;
    Ctl command;
    sim::Timing timing;
    std::int64_t closeAtMs;
    std::vector<std::string> callsAtClose;
};
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseDuringWait : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

// The wait has no bound: it lasts while the service is pending, and even after the watchdog has
// stopped the polling; the close mark ends it, and nothing of the command runs after.
TEST_P(CloseDuringWait, EndsTheProcessAndTheWaitingCommandReturns) {
    installed(scm::kRunning);
    sim->setTiming(GetParam().timing);
    firstPoll();
    std::size_t settersAtClose = 0;
    std::vector<std::string> callsAtClose;
    host.schedule(GetParam().closeAtMs, [&] {
        settersAtClose = host.setterLog().size();
        callsAtClose = machine.calls;
        host.injectClick(lblClose);
    });
    host.click(GetParam().command);

    EXPECT_TRUE(host.ended());
    EXPECT_EQ(host.endedAtMs(), GetParam().closeAtMs);
    EXPECT_EQ(clock.nowMs(), GetParam().closeAtMs);
    EXPECT_EQ(callsAtClose, GetParam().callsAtClose);
    EXPECT_EQ(machine.calls, callsAtClose) << "the command went on after the end";
    EXPECT_EQ(host.setterLog().size(), settersAtClose) << "the command went on after the end";
    host.runFor(60000);
    EXPECT_EQ(machine.calls, callsAtClose);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CloseDuringWait,
    ::testing::Values(
        CloseCase{"StopWhileStopPending", lblStop, {1000, 60000}, 5000, {"stop"}},
        CloseCase{"StopAfterTheWatchdogStoppedPolling",
                  lblStop,
                  {1000, 60000},
                  30000,
                  {"stop", "stop", "delete"}},
        CloseCase{"RestartWhileStopPending", lblRestart, {1000, 60000}, 5000, {"stop"}},
        // Stopped at 1800, seen at 2400 and started: closed while the start is pending.
        CloseCase{"RestartWhileStartPending", lblRestart, {60000, 1000}, 5000, {"stop", "start"}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace vc::test
