// The status refresh and the watchdog, on the virtual clock.
#include "tests/unit/window/WindowFixture.h"

#include <algorithm>
#include <functional>

namespace vc::test {
namespace {

constexpr char16_t kGerman[] = u"Deutsch\r\nStopped=>Angehalten\r\nRunning=>L\u00E4uft\r\n"
                               u"Problem in running Parlavo Korrimat Tool. Please re-install "
                               u"Korrimat Tool=>Bitte neu installieren\r\n";

class RefreshRows;

struct RefreshRow {
    const char* name;
    std::function<void(RefreshRows&)> setUp;
    std::int32_t serviceState;
    std::vector<std::string> setters; // what the refresh sets, in order
};
void PrintTo(const RefreshRow& row, std::ostream* os) {
    *os << row.name;
}

class RefreshRows : public WindowTest, public ::testing::WithParamInterface<RefreshRow> {
public:
    using WindowTest::installed;
    using WindowTest::startHanging;
    using WindowTest::stopHanging;
    sim::SimMachine& machineItself() { return *sim; }
    RecordingMachine& recording() { return machine; }
};

const std::vector<std::string> kStoppedSetters = {"lblStop enabled 0", "lblRestart enabled 0",
                                                  "lblStart enabled 1",
                                                  "lblStatus caption Angehalten"};
const std::vector<std::string> kUnsettledSetters = {"lblStop enabled 0", "lblRestart enabled 0",
                                                    "lblStart enabled 0", "Tmr_error timer 1"};

RefreshRow reading(const char* name, std::uint32_t state) {
    return {name,
            [state](RefreshRows& w) {
                w.installed(scm::kRunning);
                w.recording().forcedState = state;
            },
            static_cast<std::int32_t>(state), kUnsettledSetters};
}

TEST_P(RefreshRows, SetTheLabelsAndWatchdogByWhatTheRefreshFinds) {
    form.LanguageText = kGerman;
    GetParam().setUp(*this);
    host.clearLog();
    firstPoll();
    EXPECT_EQ(host.describedLog(), GetParam().setters);
    EXPECT_EQ(form.ServiceState, GetParam().serviceState);
    // The refresh never touches the poll timer.
    EXPECT_TRUE(host.timerEnabled(tmrcheck));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefreshRows,
    ::testing::Values(
        RefreshRow{"NotInstalled", [](RefreshRows&) {}, 0, kStoppedSetters},
        RefreshRow{"Stopped", [](RefreshRows& w) { w.installed(scm::kStopped); }, 1,
                   kStoppedSetters},
        RefreshRow{"Running",
                   [](RefreshRows& w) { w.installed(scm::kRunning); },
                   4,
                   {"lblRestart forecolor 0x000000", "lblStop enabled 1", "lblRestart enabled 1",
                    "lblStart enabled 0", "lblStatus caption L\xC3\xA4uft"}},
        RefreshRow{"Unreadable",
                   [](RefreshRows& w) {
                       w.installed(scm::kRunning);
                       w.machineItself().setFault("QueryServiceStatus", err::kAccessDenied);
                   },
                   0, kUnsettledSetters},
        RefreshRow{"StartPending",
                   [](RefreshRows& w) {
                       w.installed(scm::kStopped);
                       w.startHanging();
                   },
                   2, kUnsettledSetters},
        RefreshRow{"StopPending",
                   [](RefreshRows& w) {
                       w.installed(scm::kRunning);
                       w.stopHanging();
                   },
                   3, kUnsettledSetters},
        reading("ContinuePending", 5), reading("PausePending", 6), reading("Paused", 7)),
    [](const auto& p) { return std::string(p.param.name); });

using RefreshStatus = WindowTest;

TEST_F(RefreshStatus, UnsettledStateKeepsTheStatusText) {
    installed(scm::kRunning);
    firstPoll();
    stopHanging();
    host.runFor(800);
    EXPECT_EQ(host.caption(lblStatus), u"Running");
    EXPECT_FALSE(host.enabled(lblStart));
}

// A service deleted elsewhere: Start comes back, while ServiceState still holds the old reading.
TEST_F(RefreshStatus, ServiceDeletedElsewhereShowsStoppedAndKeepsTheOldState) {
    installed(scm::kRunning);
    firstPoll();
    ASSERT_EQ(host.caption(lblStatus), u"Running");
    deletedElsewhere();
    host.runFor(800);
    EXPECT_EQ(host.caption(lblStatus), u"Stopped");
    EXPECT_TRUE(host.enabled(lblStart));
    EXPECT_FALSE(host.enabled(lblStop));
    EXPECT_FALSE(host.enabled(lblRestart));
    EXPECT_EQ(form.ServiceState, 4);
}

// --- Watchdog ------------------------------------------------------------------------------------

using Watchdog = WindowTest;

TEST_F(Watchdog, TicksEightSecondsAfterTheFirstUnsettledReadingAndOnlySwitchesOffWhenSettled) {
    installed(scm::kStopped);
    startTaking(5000);
    host.runFor(20000);

    // Polls at 800..4800 all read "start pending" and switch the watchdog on; only the first
    // one, while it was off, starts its period.
    std::size_t switchOns = 0;
    for (const SetterCall& c : host.setterLog())
        switchOns += c.kind == SetterCall::Kind::TimerEnabled && c.id == Tmr_error && c.value == 1;
    EXPECT_EQ(switchOns, 6u);
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{8800}));
    EXPECT_FALSE(host.timerEnabled(Tmr_error));
    EXPECT_EQ(serviceState(), scm::kRunning);
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(host.caption(lblStatus), u"Running");
}

TEST_F(Watchdog, ASecondTransitionStartsAFreshPeriod) {
    installed(scm::kStopped);
    startTaking(1000); // seen pending once, at 800
    host.runFor(9000);
    ASSERT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{8800}));
    stopTaking(1000); // seen pending once, at 9600
    host.runFor(20000);
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{8800, 17600}));
    EXPECT_EQ(serviceState(), scm::kStopped);
}

// Stop clicked about 7 s after the poll that first saw a start pending: the watchdog still
// ticks at 8 s and judges the new transition there and then.
TEST_F(Watchdog, JudgesWhateverTransitionItFindsAtItsTick) {
    installed(scm::kStopped);
    startTaking(1000);
    host.runFor(7000);
    stopHanging();
    host.runFor(3000);
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{8800}));
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"stop", "delete"}));
}

// An unreadable state disables the commands but never gets the service deleted.
TEST_F(Watchdog, UnreadableStateIsUnsettledForTheRefreshButSettledForTheWatchdog) {
    installed(scm::kRunning);
    firstPoll();
    sim->setFault("QueryServiceStatus", err::kAccessDenied);
    host.runFor(18000);
    // Switched on at 1600, off by its tick at 9600, on again by the poll at 10400.
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{9600, 18400}));
    EXPECT_EQ(form.ServiceState, 0);
    EXPECT_FALSE(host.enabled(lblStart));
    EXPECT_FALSE(host.enabled(lblStop));
    EXPECT_EQ(host.caption(lblStatus), u"Running");
    EXPECT_TRUE(machine.calls.empty());
    EXPECT_TRUE(serviceExists());
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_TRUE(host.timerEnabled(tmrcheck));
}

// Switched on by the Start command's own last refresh, off the poll's beat: the watchdog ticks
// 8000 ms after that refresh, between two polls, and its reading is the window's state until
// the next poll.
TEST_F(Watchdog, ItsReadingIsTheWindowsStateUntilTheNextPoll) {
    installed(scm::kStopped);
    firstPoll();
    host.runFor(200);
    sim->setTiming(sim::Timing{7900, 1000}); // running from 8900
    host.click(lblStart);                    // at 1000
    ASSERT_EQ(host.timerDueAt(Tmr_error), 9000);

    host.runFor(8000);
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{9000}));
    const auto polls = host.ticksOf(tmrcheck);
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls.back(), 8800);
    EXPECT_EQ(form.ServiceState, 4) << "the watchdog's reading at 9000";
    EXPECT_FALSE(host.timerEnabled(Tmr_error));
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"start"}));
}

class WatchdogStuck;

struct StuckCase {
    const char* name;
    std::function<void(WatchdogStuck&)> stick;
    bool gone; // whether the service has vanished once the removal could finish
    // What the watchdog's tick sets, after the poll at the same moment: its refresh, then the
    // end of polling and the emptied status, and once the box is closed, itself off.
    std::vector<std::string> tick;
};
void PrintTo(const StuckCase& c, std::ostream* os) {
    *os << c.name;
}

class WatchdogStuck : public WindowTest, public ::testing::WithParamInterface<StuckCase> {
public:
    using WindowTest::stopHanging;
    RecordingMachine& recording() { return machine; }
    sim::SimMachine& machineItself() { return *sim; }
};

TEST_P(WatchdogStuck, RemovesTheServiceStopsPollingAndTellsTheUser) {
    form.LanguageText = kGerman;
    installed(scm::kRunning);
    firstPoll();
    GetParam().stick(*this);
    host.runFor(800); // first unsettled reading at 1600
    bool pollingOffWhileBoxOpen = false;
    host.onMessageBox = [&](const MessageBoxCall&) {
        pollingOffWhileBoxOpen = !host.timerEnabled(tmrcheck) && host.timerEnabled(Tmr_error) &&
                                 host.caption(lblStatus).empty();
    };
    host.runFor(9599 - clock.nowMs());
    host.clearLog();
    host.runFor(30000);

    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{9600}));
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, u"Bitte neu installieren");
    EXPECT_EQ(host.messageBoxes()[0].title, std::nullopt);
    EXPECT_TRUE(pollingOffWhileBoxOpen);
    EXPECT_FALSE(host.timerEnabled(Tmr_error));
    EXPECT_FALSE(host.timerEnabled(tmrcheck));
    const auto polls = host.ticksOf(tmrcheck);
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls.back(), 9600);
    EXPECT_EQ(host.caption(lblStatus), u"");
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"stop", "delete"}));
    std::vector<std::string> expected = kUnsettledSetters; // the poll at 9600
    expected.insert(expected.end(), GetParam().tick.begin(), GetParam().tick.end());
    EXPECT_EQ(host.describedLog(), expected);
    EXPECT_EQ(serviceExists(), !GetParam().gone);
    if (!GetParam().gone) {
        const auto left = sim->service(u"ParlavoVC");
        ASSERT_TRUE(left);
        EXPECT_TRUE(left->markedForDelete);
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, WatchdogStuck,
    ::testing::Values(
        // Hung in stop pending: the delete is accepted, the service stays until it stops.
        StuckCase{"StopPending",
                  [](WatchdogStuck& w) { w.stopHanging(); },
                  false,
                  {"lblStop enabled 0", "lblRestart enabled 0", "lblStart enabled 0",
                   "Tmr_error timer 1", "tmrcheck timer 0", "lblStatus caption ",
                   "Tmr_error timer 0"}},
        // Still there, stopping, when the refresh looks.
        StuckCase{"Paused",
                  [](WatchdogStuck& w) { w.recording().forcedState = 7; },
                  true,
                  {"lblStop enabled 0", "lblRestart enabled 0", "lblStart enabled 0",
                   "Tmr_error timer 1", "tmrcheck timer 0", "lblStatus caption ",
                   "Tmr_error timer 0"}},
        // Stops at once, so the removal deletes it outright: the refresh finds nothing, enables
        // Start and shows "Stopped", which the watchdog then empties.
        StuckCase{"PausedAndGoneAtOnce",
                  [](WatchdogStuck& w) {
                      w.recording().forcedState = 7;
                      w.machineItself().setTiming(sim::Timing{1000, 0});
                  },
                  true,
                  {"lblStop enabled 0", "lblRestart enabled 0", "lblStart enabled 1",
                   "lblStatus caption Angehalten", "tmrcheck timer 0", "lblStatus caption ",
                   "Tmr_error timer 0"}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace vc::test
