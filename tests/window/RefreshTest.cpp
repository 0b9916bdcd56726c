/*
 * Drives frmVctool's refresh and its error watchdog through FakeServiceManager and FakeFormHost,
 * which share a virtual clock, with tmrcheck polling every 800 ms. Each Refresh row sets up one
 * service condition and runs the first poll. It then compares the exact setters that refresh made
 * and the ServiceState it stored. RefreshStatus checks what stays on screen when a later poll
 * finds an unsettled or vanished service. Watchdog and WatchdogStuck follow Tmr_error, which ticks
 * 8000 ms after it is switched on while off. On that tick it switches itself off once the service
 * has settled, or stops and deletes a stuck service and tells the user.
 */
#include "tests/window/WindowFixture.h"

#include <algorithm>
#include <functional>

namespace vc::test {
namespace {

// Language text for the tests that check translation: a first line, then English=>German pairs
// separated by CRLF. The Stopped and Running pairs give the status captions of those rows. The
// last pair, whose English side is kProblem, gives the message that WatchdogStuck expects.
constexpr char16_t kGerman[] = u"Deutsch\r\nStopped=>Angehalten\r\nRunning=>L\u00E4uft\r\n"
                               u"Problem in running Parlavo Korrimat Tool. Please re-install "
                               u"Korrimat Tool=>Bitte neu installieren\r\n";

// One refresh case. name becomes the test's suffix, and setUp arranges the fake service manager
// before the first poll. serviceState is what form.ServiceState must hold afterwards, and setters
// is the exact described log.
struct RefreshRow {
    const char* name;
    std::function<void(FakeServiceManager&)> setUp;
    std::int32_t serviceState;
    std::vector<std::string> setters; // what the refresh sets, in order
};

// Expected when there is nothing to stop: Stop and Restart off, Start on, and the status caption
// translated. The NotInstalled and Stopped rows share it and differ only in ServiceState.
const std::vector<std::string> kStoppedSetters = {"lblStop enabled 0", "lblRestart enabled 0",
                                                  "lblStart enabled 1",
                                                  "lblStatus caption Angehalten"};
// Expected for any state the refresh does not settle on: all three commands off and Tmr_error
// switched on. There is no caption setter, so the status text keeps whatever it showed before.
const std::vector<std::string> kUnsettledSetters = {"lblStop enabled 0", "lblRestart enabled 0",
                                                    "lblStart enabled 0", "Tmr_error timer 1"};

// Row for a service hung in the given raw state; the stored ServiceState is that same number, e.g.
// the Paused row expects 7.
RefreshRow unsettled(const char* name, std::uint32_t state) {
    return {name, [state](FakeServiceManager& m) { m.hangIn(state); },
            static_cast<std::int32_t>(state), kUnsettledSetters};
}

class Refresh : public WindowTest, public ::testing::WithParamInterface<RefreshRow> {};

// German text is set before the first poll, so the caption setter carries the translated word.
TEST_P(Refresh, SetsTheLabelsAndWatchdogByWhatItFinds) {
    form.LanguageText = kGerman;
    GetParam().setUp(scm);
    // Drops the setters made while the form was created, so the comparison covers only the first
    // poll's refresh.
    host.clearLog();
    firstPoll();
    EXPECT_EQ(host.describedLog(), GetParam().setters);
    EXPECT_EQ(form.ServiceState, GetParam().serviceState);
    // The refresh never touches the poll timer.
    EXPECT_TRUE(host.timerEnabled(tmrcheck));
}

// ServiceState follows the service manager's numbering: 0 when not installed or unreadable, 1
// stopped, 4 running, and 2, 3, 5, 6 and 7 for the pending and paused states. Only Running sets
// lblRestart's fore colour, before enabling Stop and Restart. Its expected caption writes the ä of
// Läuft as two UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, Refresh,
    ::testing::Values(RefreshRow{"NotInstalled", [](FakeServiceManager&) {}, 0, kStoppedSetters},
                      RefreshRow{"Stopped", [](FakeServiceManager& m) { m.install(scm::kStopped); },
                                 1, kStoppedSetters},
                      RefreshRow{"Running",
                                 [](FakeServiceManager& m) { m.install(scm::kRunning); },
                                 4,
                                 {"lblRestart forecolor 0x000000", "lblStop enabled 1",
                                  "lblRestart enabled 1", "lblStart enabled 0",
                                  "lblStatus caption L\xC3\xA4uft"}},
                      RefreshRow{"Unreadable",
                                 [](FakeServiceManager& m) {
                                     // Installed and running, yet its status cannot be read: the
                                     // refresh stores 0 and handles it like a pending state.
                                     m.install(scm::kRunning);
                                     m.statusUnreadable = true;
                                 },
                                 0, kUnsettledSetters},
                      unsettled("StartPending", 2), unsettled("StopPending", 3),
                      unsettled("ContinuePending", 5), unsettled("PausePending", 6),
                      unsettled("Paused", 7)),
    [](const auto& p) { return std::string(p.param.name); });

using RefreshStatus = WindowTest;

// Without language text the captions stay English. The poll at 1600 finds start pending, so the
// caption keeps Running from the poll at 800 while Start stays disabled.
TEST_F(RefreshStatus, UnsettledStateKeepsTheStatusText) {
    scm.install(scm::kRunning);
    firstPoll();
    scm.hangIn(scm::kStartPending);
    host.runFor(800);
    EXPECT_EQ(host.caption(lblStatus), u"Running");
    EXPECT_FALSE(host.enabled(lblStart));
}

// A service deleted elsewhere: Start comes back, while ServiceState still holds the old reading.
TEST_F(RefreshStatus, ServiceDeletedElsewhereShowsStoppedAndKeepsTheOldState) {
    scm.install(scm::kRunning);
    firstPoll();
    ASSERT_EQ(host.caption(lblStatus), u"Running");
    scm.removeOutright();
    // One more poll, at 1600, is enough for the window to show the removal.
    host.runFor(800);
    EXPECT_EQ(host.caption(lblStatus), u"Stopped");
    EXPECT_TRUE(host.enabled(lblStart));
    EXPECT_FALSE(host.enabled(lblStop));
    EXPECT_FALSE(host.enabled(lblRestart));
    // The old reading, 4 for running, is kept even though the commands now show a stopped service.
    EXPECT_EQ(form.ServiceState, 4);
}

// --- Watchdog ------------------------------------------------------------------------------------

using Watchdog = WindowTest;

TEST_F(Watchdog, TicksEightSecondsAfterTheFirstUnsettledReadingAndOnlySwitchesOffWhenSettled) {
    scm.install(scm::kStopped);
    scm.moveTo(scm::kStartPending, scm::kRunning, 5000); // start pending until 5 s
    host.runFor(20000);

    // Polls at 800..4800 all read "start pending" and switch the watchdog on; only the first
    // one, while it was off, starts its period.
    std::size_t switchOns = 0;
    // Counts only TimerEnabled setters that switch Tmr_error on. The refresh issues one on every
    // unsettled poll, even while the watchdog is already running.
    for (const SetterCall& c : host.setterLog())
        switchOns += c.kind == SetterCall::Kind::TimerEnabled && c.id == Tmr_error && c.value == 1;
    // Six polls read start pending: at 800, 1600, 2400, 3200, 4000 and 4800. The poll at 5600
    // reads running.
    EXPECT_EQ(switchOns, 6u);
    // A single tick, 8000 ms after the switch-on at 800; the later switch-ons did not restart the
    // period. That tick finds the service running and switches the watchdog off, so it never ticks
    // again.
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{8800}));
    EXPECT_FALSE(host.timerEnabled(Tmr_error));
    EXPECT_TRUE(scm.installed());
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(host.caption(lblStatus), u"Running");
}

TEST_F(Watchdog, ASecondTransitionStartsAFreshPeriod) {
    scm.install(scm::kStopped);
    scm.moveTo(scm::kStartPending, scm::kRunning, 1000); // seen once, at 800
    // By 9000 the watchdog has ticked at 8800, found the service running and switched off.
    host.runFor(9000);
    ASSERT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{8800}));
    scm.moveTo(scm::kStopPending, scm::kStopped, 10000); // seen at 9600 only
    host.runFor(20000);
    // The switch-on at 9600 came while the watchdog was off, so it opens a new period: 9600 + 8000
    // = 17600.
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{8800, 17600}));
    EXPECT_TRUE(scm.installed());
}

// An unreadable state disables the commands but never gets the service deleted.
TEST_F(Watchdog, UnreadableStateIsUnsettledForTheRefreshButSettledForTheWatchdog) {
    scm.install(scm::kRunning);
    firstPoll();
    scm.statusUnreadable = true;
    // Runs until 18800, so both ticks fall inside the run.
    host.runFor(18000);
    // Switched on at 1600, off by its tick at 9600, on again by the poll at 10400.
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{9600, 18400}));
    // The refresh stores 0 for the unreadable state, as in the Unreadable row.
    EXPECT_EQ(form.ServiceState, 0);
    EXPECT_FALSE(host.enabled(lblStart));
    EXPECT_FALSE(host.enabled(lblStop));
    EXPECT_EQ(host.caption(lblStatus), u"Running");
    EXPECT_TRUE(scm.installed());
    // Neither tick sent a delete to the fake.
    EXPECT_TRUE(std::find(scm.calls.begin(), scm.calls.end(), "delete") == scm.calls.end());
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_TRUE(host.timerEnabled(tmrcheck));
}

class WatchdogStuck : public WindowTest, public ::testing::WithParamInterface<std::uint32_t> {};

// For each hung state the first unsettled reading switches the watchdog on at 1600. Its tick at
// 9600 still finds the service unsettled, so it stops and deletes the service and shows one
// message box.
TEST_P(WatchdogStuck, RemovesTheServiceStopsPollingAndTellsTheUser) {
    form.LanguageText = kGerman;
    scm.install(scm::kRunning);
    firstPoll();
    scm.hangIn(GetParam());
    host.runFor(800); // first unsettled reading at 1600
    bool pollingOffWhileBoxOpen = false;
    // Runs when the box opens. At that moment polling must already be off, Tmr_error still on, and
    // the status caption already cleared.
    host.onMessageBox = [&](const MessageBoxCall&) {
        pollingOffWhileBoxOpen = !host.timerEnabled(tmrcheck) && host.timerEnabled(Tmr_error) &&
                                 host.caption(lblStatus).empty();
    };
    host.runFor(30000);

    // Only one tick: 1600 + 8000 = 9600. No poll runs after it to switch the watchdog on again.
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{9600}));
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    // kProblem, translated through the last pair of kGerman.
    EXPECT_EQ(host.messageBoxes()[0].text, u"Bitte neu installieren");
    EXPECT_EQ(host.messageBoxes()[0].title, std::nullopt);
    EXPECT_TRUE(pollingOffWhileBoxOpen);
    EXPECT_FALSE(host.timerEnabled(Tmr_error));
    EXPECT_FALSE(host.timerEnabled(tmrcheck));
    // 9600 is the last poll tick, so no refresh runs after the service is removed.
    EXPECT_EQ(host.ticksOf(tmrcheck).back(), 9600);
    EXPECT_EQ(host.caption(lblStatus), u"");
    // Exactly one stop followed by one delete, whichever state the service hung in.
    EXPECT_EQ(scm.calls, (std::vector<std::string>{"stop", "delete"}));
    if (GetParam() == scm::kPaused) {
        EXPECT_FALSE(scm.installed()); // a paused service stops, and goes
    }
}

// Each test's name is State followed by the number of its state.
INSTANTIATE_TEST_SUITE_P(States, WatchdogStuck, ::testing::Values(scm::kStopPending, scm::kPaused),
                         [](const auto& p) { return "State" + std::to_string(p.param); });

} // namespace
} // namespace vc::test
