// Message boxes shown by a handler that runs nested inside a waiting command. The box's own
// loop keeps the timers going, so a refresh can run under the box, two or three handlers deep.
#include "tests/unit/window/WindowFixture.h"

#include <filesystem>

namespace vc::test {
namespace {

using BoxInAWait = WindowTest;

std::vector<std::pair<std::int64_t, int>> ticksWithDepth(const FakeFormHost& host, TimerId timer) {
    std::vector<std::pair<std::int64_t, int>> ticks;
    for (const Delivery& d : host.deliveries()) {
        if (d.kind == Delivery::Kind::Timer && d.id == timer)
            ticks.emplace_back(d.atMs, d.depth);
    }
    return ticks;
}

// The stop that Stop sends never ends by itself: 8 s after the first poll that saw it pending,
// the watchdog removes the service and shows its box inside the Stop's wait. The service stops
// while the box is open, but polling has ended: the Stop never sees it stopped and goes on
// waiting until the window is closed.
TEST_F(BoxInAWait, TheWatchdogsBoxWhileAStopWaits) {
    installed(scm::kRunning);
    firstPoll();
    sim->setHang(sim::Hang::Stop);
    bool stoppedUnderTheBox = false;
    host.schedule(10000, [&] {
        stoppedUnderTheBox = host.messageBoxOpen();
        sim->setHang(sim::Hang::None);
    });
    host.scheduleClick(20000, lblClose);

    host.click(lblStop);

    EXPECT_EQ(ticksWithDepth(host, Tmr_error),
              (std::vector<std::pair<std::int64_t, int>>{{9600, 2}}))
        << "one watchdog tick, inside the Stop";
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, kProblem);
    EXPECT_EQ(host.messageBoxes()[0].atMs, 9600);
    EXPECT_EQ(host.messageBoxes()[0].closedAtMs, 11600);
    EXPECT_TRUE(stoppedUnderTheBox);
    EXPECT_FALSE(serviceExists()) << "stopped after its removal, so gone";

    const auto polls = host.ticksOf(tmrcheck);
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls.back(), 9600) << "no poll under the box or after it";
    EXPECT_FALSE(host.timerEnabled(tmrcheck));
    EXPECT_FALSE(host.timerEnabled(Tmr_error));
    EXPECT_EQ(form.ServiceState, 3);
    EXPECT_EQ(host.caption(lblStatus), u"");
    // The Stop's own stop, then the watchdog's removal; the Stop itself deletes nothing.
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"stop", "stop", "delete"}));
    EXPECT_EQ(host.endedAtMs(), 20000) << "the Stop waited until the window was closed";
}

// Restart waits for its stop while the product is uninstalled elsewhere, files and all. The
// next poll enables Start; a click on it, inside the Restart's wait, finds a file missing and
// shows its box. Polls run under the box; meanwhile the product is installed again, so a poll
// under the box reads "stopped", the state the Restart waits for. Once the box is closed the
// process ends, and the Restart must not go on to start the service.
TEST_F(BoxInAWait, TheMissingFileBoxOfAStartInsideARestartsWait) {
    form.LanguageText = std::u16string(u"x\r\n") + kMissing + u"=>Datei fehlt\r\n";
    installed(scm::kRunning);
    firstPoll();
    host.schedule(1000, [&] {
        deletedElsewhere();
        std::filesystem::remove(folder_.path() / "PVVoIPService.exe");
        std::filesystem::remove(folder_.path() / "QuorlaVoIP.xml");
    });
    host.scheduleClick(3000, lblStart);
    host.schedule(3500, [&] { installed(scm::kStopped); });

    host.click(lblRestart);

    EXPECT_EQ(host.clicksWithDepth(),
              (std::vector<std::pair<ControlId, int>>{{lblRestart, 1}, {lblStart, 2}}));
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, u"Datei fehlt");
    EXPECT_EQ(host.messageBoxes()[0].title, u"Parlavo");
    EXPECT_EQ(host.messageBoxes()[0].atMs, 3000);
    EXPECT_EQ(host.messageBoxes()[0].closedAtMs, 5000);

    // Polls ran under the box, three handlers deep, and the last of them read "stopped".
    const auto polls = ticksWithDepth(host, tmrcheck);
    const std::vector<std::pair<std::int64_t, int>> underTheBox = {{3200, 3}, {4000, 3}, {4800, 3}};
    ASSERT_GE(polls.size(), underTheBox.size());
    EXPECT_EQ(std::vector(polls.end() - 3, polls.end()), underTheBox);
    EXPECT_EQ(form.ServiceState, 1);

    EXPECT_TRUE(host.ended());
    EXPECT_EQ(host.endedAtMs(), 5000);
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"stop"})) << "nothing after the end";
    EXPECT_EQ(serviceState(), scm::kStopped);
}

} // namespace
} // namespace vc::test
