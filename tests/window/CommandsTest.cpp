/*
 * Drives the window's Start, Stop and Restart commands by clicks on the fixture's form host, and
 * checks what reaches the service machine (services created, calls in order, access asked at each
 * open, files probed) alongside the label changes the host logs. Most tests set the machine up
 * behind the tool's back, run to the first poll so the window has read the service's state, then
 * click and inspect. The virtual clock moves only while the host runs, so a command that waits
 * shows it as deliveries nested at depth 2 and as a later clock when the click returns.
 */
#include "tests/window/WindowFixture.h"

#include <algorithm>

namespace vc::test {
namespace {

using Start = WindowTest;

TEST_F(Start, InstallsAMissingServiceThenStartsIt) {
    withBothFiles();
    firstPoll();
    // Cleared after the first poll so the log holds only what the click and the refreshes inside
    // it changed.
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
    // The description file is probed before the program; both must be present for the install to
    // go ahead.
    EXPECT_EQ(machine.fileQueries,
              (std::vector<std::u16string>{appFolder() + u"QuorlaVoIP.xml", programPath()}));
    // Nothing was installed, so there is no stop or delete before the create.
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
    // 2 is the start-pending state the last refresh read, as the fixture's start takes 1000 ms.
    EXPECT_EQ(form.ServiceState, 2);

    // Runs the virtual clock on through polls until one reads the service running, about 1000 ms
    // after the start.
    host.runUntil([&] { return host.caption(lblStatus) == u"Running"; });
    EXPECT_TRUE(host.enabled(lblStop));
    EXPECT_TRUE(host.enabled(lblRestart));
    EXPECT_FALSE(host.enabled(lblStart));
    EXPECT_EQ(host.foreColor(lblStart), kCommandGrey);
}

class StartInAFolderWithASpace : public WindowTest {
protected:
    // The space in the prefix puts a space in the tool's folder, so the program path needs
    // quoting.
    StartInAFolderWithASpace() : WindowTest("vctool window ") {}
};

TEST_F(StartInAFolderWithASpace, QuotesTheProgramPathAndTheServiceRuns) {
    withBothFiles();
    host.click(lblStart);
    ASSERT_EQ(machine.creates.size(), 1u);
    EXPECT_EQ(machine.creates[0].binaryPathName, u"\"" + programPath() + u"\"");
    // 2000 ms covers the 1000 ms start, so the simulated machine found the program behind the
    // quoted path.
    host.runFor(2000);
    EXPECT_EQ(serviceState(), scm::kRunning);
}

class StartMissingFile : public WindowTest,
                         public ::testing::WithParamInterface<std::vector<const char*>> {};

TEST_P(StartMissingFile, TellsTheUserAndEndsWithoutInstalling) {
    // The entry after the first line maps the English message to a translation, so the box text
    // shows the message went through the language table.
    form.LanguageText = std::u16string(u"x\r\n") + kMissing + u"=>Datei fehlt\r\n";
    for (const char* name : GetParam())
        withFile(name);
    firstPoll();
    host.clearLog();
    std::optional<std::vector<std::string>> changedBeforeTheBox;
    // Snapshot of the log as the box opens, to show no label changed before it.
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
    // The click scheduled 100 ms after the box opened is the one blocked.
    EXPECT_EQ(host.blockedInput(), 1);

    // After the end, neither the click at 5000 ms nor any timer tick is delivered.
    const auto delivered = host.deliveries().size();
    host.runFor(10000);
    EXPECT_EQ(host.deliveries().size(), delivered);
}

// Only the description file, only the program, then neither.
INSTANTIATE_TEST_SUITE_P(Files, StartMissingFile,
                         ::testing::Values(std::vector<const char*>{"QuorlaVoIP.xml"},
                                           std::vector<const char*>{"PVVoIPService.exe"},
                                           std::vector<const char*>{}));

TEST_F(Start, StartsAnInstalledStoppedServiceWithoutInstalling) {
    installed(scm::kStopped);
    firstPoll();
    host.click(lblStart);
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"start"}));
    // An installed service skips the file probes and the install.
    EXPECT_TRUE(machine.fileQueries.empty());
    // The click returns at once, while the 1000 ms start is still pending.
    EXPECT_EQ(serviceState(), scm::kStartPending);
}

// ServiceState still holds 4 from before the service was deleted elsewhere, and installing it
// again is refused: the command acts on the stale 4 and asks for a stop, not a start.
TEST_F(Start, StaleRunningStateAsksForAStop) {
    installed(scm::kRunning);
    firstPoll();
    deletedElsewhere();
    sim->setFault("CreateService", err::kServiceMarkedForDelete);
    // The poll at 1600 finds no service and enables Start, but the form keeps the 4 it read
    // before.
    host.runFor(800);
    ASSERT_EQ(form.ServiceState, 4);
    ASSERT_TRUE(host.enabled(lblStart));

    // Cleared so only the accesses the click asks for are checked.
    machine.opens.clear();
    host.click(lblStart);
    EXPECT_TRUE(std::find(machine.opens.begin(), machine.opens.end(), scm::kServiceStop) !=
                machine.opens.end());
    EXPECT_TRUE(std::find(machine.opens.begin(), machine.opens.end(), scm::kServiceStart) ==
                machine.opens.end());
    EXPECT_TRUE(host.enabled(lblStart)); // the last refresh still finds nothing installed
    EXPECT_EQ(host.caption(lblStatus), u"Stopped");
}

TEST_F(Start, RefusedStartRunsTheRecoveryOnce) {
    installed(scm::kStopped);
    machine.refuseNextStarts = 1;
    firstPoll();
    host.click(lblStart);
    // The refused start leads to a stop, a delete and a fresh create before the second start.
    EXPECT_EQ(machine.calls,
              (std::vector<std::string>{"start", "stop", "delete", "create", "start"}));
    // One 5 ms pause falls inside that recovery.
    EXPECT_EQ(host.sleeps(), (std::vector<std::int64_t>{5}));
    ASSERT_EQ(machine.creates.size(), 1u);
    EXPECT_EQ(machine.creates[0].password, std::nullopt);
    // The accepted retry clears the flag the refusal set.
    EXPECT_FALSE(service.StartFailed);
    host.runFor(2000);
    EXPECT_EQ(serviceState(), scm::kRunning);
}

TEST_F(Start, RefusedSecondStartIsLeftForTheNextStart) {
    installed(scm::kStopped);
    machine.refuseNextStarts = 2;
    firstPoll();
    host.click(lblStart);
    // With the retry refused too, the recovery is not repeated; the flag stays set and the service
    // stays installed and stopped.
    EXPECT_EQ(std::count(machine.calls.begin(), machine.calls.end(), "start"), 2);
    EXPECT_TRUE(service.StartFailed);
    EXPECT_TRUE(serviceExists());
    EXPECT_EQ(serviceState(), scm::kStopped);
}

// A refusal left over from an earlier command must not get an accepted start undone.
TEST_F(Start, StaleStartFailedLeavesAnAcceptedStartAlone) {
    installed(scm::kStopped);
    machine.refuseNextStarts = 1;
    // Called on the form's own service object, outside any click, to leave StartFailed set.
    service.StartVoiceService(); // refused earlier, e.g. inside a Restart
    ASSERT_TRUE(service.StartFailed);
    machine.calls.clear();
    firstPoll();

    host.click(lblStart);
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"start"}));
    // No recovery and so no pause: the accepted start counts, not the earlier refusal.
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

    // Two stop requests are recorded before the delete, which comes only once the service reads
    // stopped.
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"stop", "stop", "delete"}));
    EXPECT_FALSE(serviceExists());
    // Stop pending lasts until 1800; the poll at 1600 still sees it pending, so the one at 2400 is
    // the first to see it stopped.
    EXPECT_EQ(clock.nowMs(), 2400); // the first poll that read "stopped"
    // The polls ran nested in the click, and the wait rested between them.
    EXPECT_EQ(host.ticksOf(tmrcheck), (std::vector<std::int64_t>{800, 1600, 2400}));
    // Every delivery after the click happened inside it, one level down.
    for (const Delivery& d : host.deliveries()) {
        if (d.atMs > 800) {
            EXPECT_EQ(d.depth, 2);
        }
    }
    EXPECT_EQ(host.doEventsCalls(), 1);
    EXPECT_GE(host.waitCalls(), 2);

    // Runs to the next poll, whose refresh sets the labels for a removed service.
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
    // Enabling Restart and setting it black are the last two changes, in that order.
    EXPECT_EQ(log[log.size() - 2], "lblRestart enabled 1");
    EXPECT_EQ(log.back(), "lblRestart forecolor 0x000000");
}

// Restart's start is refused: it waits for "running" while the user clicks Start, which runs
// inside the wait and gets the service going, after which the Restart finishes.
TEST_F(Restart, ClickDuringTheWaitRunsNested) {
    installed(scm::kRunning);
    machine.refuseNextStarts = 1;
    firstPoll();
    // Due during Restart's wait for "running", after its start has been refused.
    host.scheduleClick(5000, lblStart);
    host.click(lblRestart);

    std::vector<std::pair<ControlId, int>> clicks;
    for (const Delivery& d : host.deliveries()) {
        if (d.kind == Delivery::Kind::Click)
            clicks.emplace_back(d.id, d.depth);
    }
    EXPECT_EQ(clicks, (std::vector<std::pair<ControlId, int>>{{lblRestart, 1}, {lblStart, 2}}));
    EXPECT_EQ(serviceState(), scm::kRunning);
    EXPECT_TRUE(host.enabled(lblRestart));
    EXPECT_EQ(host.foreColor(lblRestart), kBlack);
    EXPECT_FALSE(service.StartFailed);
    // Neither the refused start nor the nested Start ran the stop, delete and create recovery.
    EXPECT_EQ(std::count(machine.calls.begin(), machine.calls.end(), "delete"), 0);
}

// One command to click and the forecolor log lines expected from it, in order; the name titles the
// test.
struct ColourCase {
    const char* name;
    Ctl command;
    std::vector<std::string> colours;
};
// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandColours : public WindowTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(CommandColours, AreSetInTheCommandsOrder) {
    // Start needs a stopped service to act on; Stop and Restart need a running one.
    installed(GetParam().command == lblStart ? scm::kStopped : scm::kRunning);
    firstPoll();
    host.clearLog();
    host.click(GetParam().command);
    std::vector<std::string> colours;
    // Only colour changes count here; enabling and captions are left out.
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

// How long a stop stays pending, and when Close is clicked during the Stop command's wait.
struct CloseCase {
    const char* name;
    std::int64_t stopPendingMs;
    std::int64_t closeAtMs;
};
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseDuringWait : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

// The wait has no bound: it lasts while the service is pending, and even after the watchdog has
// stopped the polling; the close mark ends it, and nothing of the command runs after.
TEST_P(CloseDuringWait, EndsTheProcessAndTheWaitingCommandReturns) {
    installed(scm::kRunning);
    // A 60000 ms stop keeps the service pending past both close times.
    sim->setTiming(sim::Timing{1000, GetParam().stopPendingMs});
    firstPoll();
    host.scheduleClick(GetParam().closeAtMs, lblClose);
    host.click(lblStop);
    EXPECT_TRUE(host.ended());
    EXPECT_EQ(host.endedAtMs(), GetParam().closeAtMs);
    // The clock stops at the close: nothing of the command ran after it.
    EXPECT_EQ(clock.nowMs(), GetParam().closeAtMs);
    const auto deletes = std::count(machine.calls.begin(), machine.calls.end(), "delete");
    // A further minute brings no delete, so the ended command never resumes.
    host.runFor(60000);
    EXPECT_EQ(std::count(machine.calls.begin(), machine.calls.end(), "delete"), deletes);
}

// A close while the stop is still polled, and one at 30000 ms, after the watchdog has stopped the
// polling.
INSTANTIATE_TEST_SUITE_P(Waits, CloseDuringWait,
                         ::testing::Values(CloseCase{"WhileStopPending", 60000, 5000},
                                           CloseCase{"AfterTheWatchdogStoppedPolling", 60000,
                                                     30000}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace vc::test
