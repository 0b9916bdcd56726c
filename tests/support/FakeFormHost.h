// A FormHost for tests, on a virtual clock: timers tick only when time moves on, events are
// delivered nested inside doEvents/waitForEvents exactly as a toolkit's event pump would, and
// every setter call is logged in order. Waits that would run for minutes take microseconds.
//
// A message box behaves as the real toolkits' modal boxes do: it stays open for
// messageBoxOpenMs of virtual time, and while it is open its own loop runs what becomes due
// (timers, scheduled actions) nested inside the caller; input to the window is blocked, so a
// click made while the box is open is dropped.
#pragma once

#include "platform/Clock.h"
#include "platform/FormDesign.h"
#include "platform/FormHost.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vc::test {

// Thrown out of waitForEvents when the wait could never end: nothing is due ever again, or the
// virtual time limit has passed. A test then fails loudly instead of hanging.
class StuckWait : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One call of a label or timer setter, in the order made.
struct SetterCall {
    enum class Kind { Caption, ToolTip, ForeColor, Enabled, TimerEnabled };
    Kind kind;
    int id;              // control or timer
    std::u16string text; // Caption, ToolTip
    std::uint32_t value; // ForeColor: the colour; Enabled, TimerEnabled: 1 or 0
    std::int64_t atMs;
};

struct MessageBoxCall {
    std::u16string text;
    std::optional<std::u16string> title;
    std::int64_t atMs;
    std::optional<std::int64_t> closedAtMs; // none while it is open
};

// One event handed to the window.
struct Delivery {
    enum class Kind { Timer, Click, MouseDown };
    Kind kind;
    int id;
    std::int64_t atMs;
    int depth; // 1 for an event delivered by the outermost doEvents/waitForEvents
};

class FakeFormHost final : public FormHost {
public:
    // Controls and timers start as the design has them; timers that are on at creation are due
    // one period after now.
    FakeFormHost(ManualClock& clock, const FormDesign& design);

    void attach(FormEvents& events) { events_ = &events; }
    // Raises the load event, as the toolkit does before showing the window.
    void load();
    // The window moved to a monitor of another scale: takes its new twips per pixel and size,
    // then raises the event, as a toolkit does once it has laid the window out again.
    void changeDpi(float twipsPerPixel, float width, float height);

    // --- Driving it from a test ---
    // Queues a click, delivered by the next doEvents/waitForEvents if the label is enabled then.
    void injectClick(ControlId control);
    // Queues a click and delivers what is pending, as a user's click from an idle window.
    void click(ControlId control);
    void injectMouseDown(ControlId control, int button, int shift, float x, float y);
    // A click, or any action, that becomes due at a virtual time; waits end at it.
    void scheduleClick(std::int64_t atMs, ControlId control);
    void schedule(std::int64_t atMs, std::function<void()> action);
    // Moves the clock on by ms, delivering every event that becomes due on the way, in order.
    void runFor(std::int64_t ms);
    // Delivers events until pred holds; throws StuckWait past limitMs of virtual time.
    void runUntil(const std::function<bool()>& pred, std::int64_t limitMs = 600000);
    // waitForEvents throws StuckWait once the clock would pass this virtual time.
    void setTimeLimit(std::int64_t atMs) { timeLimitMs_ = atMs; }

    // --- What a test observes ---
    const std::vector<SetterCall>& setterLog() const { return setterLog_; }
    // The log as short lines, e.g. "lblStop enabled 0", "lblStatus caption Stopped",
    // "lblRestart forecolor 0x000000", "Tmr_error timer 1".
    std::vector<std::string> describedLog() const;
    // Fore colour calls since the log was last cleared, as (control, colour).
    std::vector<std::pair<ControlId, Color>> foreColorCalls() const;
    void clearLog() { setterLog_.clear(); }
    const std::vector<MessageBoxCall>& messageBoxes() const { return messageBoxes_; }
    bool messageBoxOpen() const { return boxesOpen_ > 0; }
    // Clicks and mouse presses dropped because a message box was open.
    int blockedInput() const { return blockedInput_; }
    const std::vector<Delivery>& deliveries() const { return deliveries_; }
    std::vector<std::int64_t> ticksOf(TimerId timer) const;
    // The clicks delivered, in order, each with its depth (2: inside a handler that waited).
    std::vector<std::pair<ControlId, int>> clicksWithDepth() const;
    bool ended() const { return ended_; }
    std::optional<std::int64_t> endedAtMs() const { return endedAtMs_; }
    bool hiddenFromTaskbar() const { return hidden_; }
    int hideCalls() const { return hideCalls_; }
    std::vector<std::int64_t> sleeps() const { return sleeps_; }
    int waitCalls() const { return waitCalls_; }
    int doEventsCalls() const { return doEventsCalls_; }
    // When the timer is next due; none while it is off.
    std::optional<std::int64_t> timerDueAt(TimerId timer) const;
    // How long a message box stays open, in virtual time: the person reading it before OK.
    std::int64_t messageBoxOpenMs = 2000;
    // Called as a message box opens, before anything runs under it. To act later while it is
    // open, schedule an action.
    std::function<void(const MessageBoxCall&)> onMessageBox;
    // Called at each hideFromTaskbar, so a test can see what had happened before it.
    std::function<void()> onHide;

    // --- Window and application values, settable ---
    std::u16string folder = u"C:\\Program Files\\Parlavo";
    char16_t separator = u'\\';
    float tppX = 15.0f, tppY = 15.0f;
    float widthTwips = 3735.0f, heightTwips = 4515.0f;
    std::optional<WindowHandle> handle = WindowHandle{0x10042};

    // --- FormHost ---
    void setCaption(ControlId control, const std::u16string& text) override;
    std::u16string caption(ControlId control) const override;
    void setToolTip(ControlId control, const std::u16string& text) override;
    std::u16string toolTip(ControlId control) const override;
    void setForeColor(ControlId control, Color color) override;
    Color foreColor(ControlId control) const override;
    void setEnabled(ControlId control, bool enabled) override;
    bool enabled(ControlId control) const override;
    void postClick(ControlId control) override { injectClick(control); }
    bool acceptsInput() const override { return boxesOpen_ == 0; }
    void setTimerEnabled(TimerId timer, bool on) override;
    bool timerEnabled(TimerId timer) const override;
    void messageBox(const std::u16string& text,
                    const std::optional<std::u16string>& title) override;
    void doEvents() override;
    void waitForEvents() override;
    void sleep(int milliseconds) override;
    void endProcess() override;
    void hideFromTaskbar() override;
    std::u16string executableFolder() const override { return folder; }
    char16_t pathSeparator() const override { return separator; }
    float twipsPerPixelX() const override { return tppX; }
    float twipsPerPixelY() const override { return tppY; }
    float windowWidthTwips() const override { return widthTwips; }
    float windowHeightTwips() const override { return heightTwips; }
    std::optional<WindowHandle> windowHandle() const override { return handle; }

private:
    struct Control {
        std::u16string caption;
        std::u16string toolTip;
        Color foreColor = 0;
        bool enabled = true;
    };
    struct TimerState {
        std::int64_t periodMs = 0;
        bool on = false;
        std::int64_t dueMs = 0;
        bool running = false; // its handler is on the stack: a timer never re-enters itself
    };
    struct Pending {
        Delivery::Kind kind;
        int id;
        int button = 0, shift = 0;
        float x = 0, y = 0;
    };
    struct Scheduled {
        std::int64_t atMs;
        std::uint64_t order;
        std::function<void()> action;
    };

    const Control& control(ControlId id) const;
    Control& control(ControlId id);
    TimerState& timer(TimerId id);
    const TimerState& timer(TimerId id) const;
    void log(SetterCall::Kind kind, int id, std::u16string text, std::uint32_t value);
    // Delivers one event that is due now; false when none is.
    bool deliverOne();
    // The earliest time something will become due; none when nothing ever will.
    std::optional<std::int64_t> nextDueMs() const;

    ManualClock& clock_;
    const FormDesign& design_;
    FormEvents* events_ = nullptr;
    std::map<ControlId, Control> controls_;
    std::map<TimerId, TimerState> timers_;
    std::vector<Pending> pending_;
    std::vector<Scheduled> scheduled_;
    std::uint64_t scheduleOrder_ = 0;
    std::vector<SetterCall> setterLog_;
    std::vector<MessageBoxCall> messageBoxes_;
    std::vector<Delivery> deliveries_;
    std::vector<std::int64_t> sleeps_;
    std::int64_t timeLimitMs_ = 3600000;
    static constexpr int kMaxIdleDoEvents = 10000;
    int idleDoEvents_ = 0;
    std::int64_t idleSinceMs_ = 0;
    int depth_ = 0;
    int boxesOpen_ = 0;
    int blockedInput_ = 0;
    int waitsAfterEnd_ = 0;
    int waitCalls_ = 0;
    int doEventsCalls_ = 0;
    int hideCalls_ = 0;
    bool hidden_ = false;
    bool ended_ = false;
    std::optional<std::int64_t> endedAtMs_;
};

} // namespace vc::test
