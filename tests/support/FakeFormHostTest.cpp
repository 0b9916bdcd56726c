// The double's own promises, which the window's tests build on.
#include "tests/support/FakeFormHost.h"
#include "window/frmVctoolDesign.h"

#include <gtest/gtest.h>

namespace vc::test {
namespace {

class Recorder final : public FormEvents {
public:
    std::function<void(TimerId)> onTimer;
    std::function<void(ControlId)> onClick;
    void Form_Load() override {}
    void Click(ControlId c) override {
        if (onClick)
            onClick(c);
    }
    void MouseDown(ControlId, int, int, float, float) override {}
    void Timer(TimerId t) override {
        if (onTimer)
            onTimer(t);
    }
};

class Double : public ::testing::Test {
protected:
    Double() { host.attach(events); }
    ManualClock clock;
    FakeFormHost host{clock, frmVctoolDesign()};
    Recorder events;
};

TEST_F(Double, StartsFromTheDesign) {
    EXPECT_EQ(host.caption(lblStart), u"Start");
    EXPECT_EQ(host.toolTip(lblStop), u"Stop Service");
    EXPECT_EQ(host.foreColor(lblRestart), kBlack);
    EXPECT_TRUE(host.enabled(lblStart));
    EXPECT_TRUE(host.timerEnabled(tmrcheck));
    EXPECT_FALSE(host.timerEnabled(Tmr_error));
}

TEST_F(Double, TimersTickEachPeriodFromTheirDueTimeAndKeepItWhenSwitchedOnAgain) {
    host.runFor(1000);
    host.setTimerEnabled(Tmr_error, true); // due at 9000
    host.runFor(500);
    host.setTimerEnabled(Tmr_error, true); // already on: still due at 9000
    host.runFor(8000);
    EXPECT_EQ(host.ticksOf(Tmr_error), (std::vector<std::int64_t>{9000}));
    EXPECT_EQ(host.ticksOf(tmrcheck), (std::vector<std::int64_t>{800, 1600, 2400, 3200, 4000, 4800,
                                                                 5600, 6400, 7200, 8000, 8800}));
    host.setTimerEnabled(Tmr_error, false);
    host.runFor(20000);
    EXPECT_EQ(host.ticksOf(Tmr_error).size(), 1u);
}

TEST_F(Double, DoEventsDeliversOnlyWhatIsDueAndSleepDeliversNothing) {
    host.sleep(2000);
    EXPECT_TRUE(host.deliveries().empty());
    host.doEvents(); // ticks missed while asleep come as one
    EXPECT_EQ(host.ticksOf(tmrcheck), (std::vector<std::int64_t>{2000}));
    EXPECT_EQ(host.timerDueAt(tmrcheck), 2400);
}

TEST_F(Double, WaitMovesToTheNextEventAndRunsItNested) {
    std::vector<int> depths;
    events.onClick = [&](ControlId) {
        host.waitForEvents();
        depths.push_back(host.deliveries().back().depth);
    };
    host.click(lblStart);
    EXPECT_EQ(clock.nowMs(), 800);
    EXPECT_EQ(depths, (std::vector<int>{2}));
}

TEST_F(Double, DisabledLabelDeliversNoClick) {
    int clicks = 0;
    events.onClick = [&](ControlId) { ++clicks; };
    host.setEnabled(lblStop, false);
    host.click(lblStop);
    host.click(lblStart);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Double, WaitThatCouldNeverEndFailsInsteadOfHanging) {
    host.setTimerEnabled(tmrcheck, false);
    EXPECT_THROW(host.waitForEvents(), StuckWait);
    EXPECT_THROW(
        {
            for (;;)
                host.doEvents();
        },
        StuckWait);
}

TEST_F(Double, NothingIsDeliveredAfterTheProcessEnds) {
    events.onTimer = [&](TimerId) { host.endProcess(); };
    host.scheduleClick(1000, lblStart);
    host.runFor(5000);
    EXPECT_TRUE(host.ended());
    EXPECT_EQ(host.endedAtMs(), 800);
    EXPECT_EQ(host.deliveries().size(), 1u);
    host.waitForEvents(); // returns at once
    // A wait that goes on after the end would hang a real tool: it fails instead.
    EXPECT_THROW(
        {
            for (;;)
                host.waitForEvents();
        },
        StuckWait);
}

// As under Qt's and Windows' modal boxes: timers tick nested in the box while it is open, and
// the window takes no clicks until it is closed.
TEST_F(Double, AMessageBoxRunsWhatBecomesDueWhileOpenAndBlocksClicks) {
    host.messageBoxOpenMs = 2000;
    std::vector<std::pair<std::int64_t, int>> ticks; // time, depth
    std::vector<ControlId> clicks;
    events.onTimer = [&](TimerId) {
        ticks.emplace_back(clock.nowMs(), host.deliveries().back().depth);
    };
    events.onClick = [&](ControlId c) {
        clicks.push_back(c);
        if (c == lblStart)
            host.messageBox(u"text", std::nullopt);
    };
    bool openAtFirst = false;
    host.onMessageBox = [&](const MessageBoxCall& box) {
        openAtFirst = host.messageBoxOpen() && box.atMs == 100 && !box.closedAtMs;
    };
    host.scheduleClick(100, lblStart);
    host.scheduleClick(1000, lblStop); // on the blocked window
    host.runFor(2500);

    EXPECT_TRUE(openAtFirst);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].closedAtMs, 2100);
    EXPECT_FALSE(host.messageBoxOpen());
    EXPECT_EQ(ticks, (std::vector<std::pair<std::int64_t, int>>{{800, 2}, {1600, 2}, {2400, 1}}));
    EXPECT_EQ(clicks, (std::vector<ControlId>{lblStart}));
    EXPECT_EQ(host.blockedInput(), 1);
}

// The timer whose tick opened the box does not tick again under it: a timer never re-enters
// its own handler. The ticks it missed come as one once the handler has returned.
TEST_F(Double, TheTimerThatOpenedTheBoxWaitsForItToClose) {
    host.messageBoxOpenMs = 2000;
    events.onTimer = [&](TimerId t) {
        if (t == tmrcheck && host.messageBoxes().empty())
            host.messageBox(u"text", std::nullopt);
    };
    host.runFor(4000);
    EXPECT_EQ(host.ticksOf(tmrcheck), (std::vector<std::int64_t>{800, 2800, 3200, 4000}));
}

} // namespace
} // namespace vc::test
