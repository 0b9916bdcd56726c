// The forms double: captions and flags recorded, a virtual clock for timers, clicks and message
// boxes that run what becomes due while open.
#include "tests/support/FakeFormHost.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vc::test {

namespace {

// Keeps a counter or flag right when a handler unwinds (a StuckWait thrown from deep inside).
class Raise {
public:
    // Increments the counter for as long as it lives. It is used for depth_ and boxesOpen_.
    explicit Raise(int& value) : value_(value) { ++value_; }
    ~Raise() { --value_; }
    Raise(const Raise&) = delete;
    Raise& operator=(const Raise&) = delete;

private:
    int& value_;
};

// Sets the flag true for as long as it lives and false afterwards, even on unwinding. It is used
// to mark a timer whose handler is running.
class Hold {
public:
    explicit Hold(bool& flag) : flag_(flag) { flag_ = true; }
    ~Hold() { flag_ = false; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    bool& flag_;
};

} // namespace

// Every control starts enabled, with colour 0 when the design gives none. Every timer, even one
// that starts off, is first due one interval after the clock's current time.
FakeFormHost::FakeFormHost(ManualClock& clock, const FormDesign& design)
    : clock_(clock), design_(design) {
    for (const ControlDesign& c : design.controls)
        controls_[c.id] = Control{c.caption, c.toolTip, c.foreColor.value_or(0), true};
    for (const TimerDesign& t : design.timers) {
        TimerState state;
        state.periodMs = t.intervalMs;
        state.on = t.enabledAtCreation;
        state.dueMs = clock_.nowMs() + t.intervalMs;
        timers_[t.id] = state;
    }
}

// Without an events sink, loading does nothing.
void FakeFormHost::load() {
    if (events_ != nullptr)
        events_->Form_Load();
}

// One twips-per-pixel value is used for both axes before the handler is told.
void FakeFormHost::changeDpi(float twipsPerPixel, float width, float height) {
    tppX = tppY = twipsPerPixel;
    widthTwips = width;
    heightTwips = height;
    if (events_ != nullptr)
        events_->Form_DpiChanged();
}

// --- Driving --------------------------------------------------------------------------------

void FakeFormHost::injectClick(ControlId control) {
    // Queues the click without pumping. click() pumps at once through doEvents, so the handler
    // runs before click returns.
    pending_.push_back(Pending{Delivery::Kind::Click, control});
}

void FakeFormHost::click(ControlId control) {
    injectClick(control);
    doEvents();
}

void FakeFormHost::injectMouseDown(ControlId control, int button, int shift, float x, float y) {
    pending_.push_back(Pending{Delivery::Kind::MouseDown, control, button, shift, x, y});
}

// When due, the click joins the input queue rather than calling the handler. It therefore passes
// the same modal-box and enabled checks as a real click.
void FakeFormHost::scheduleClick(std::int64_t atMs, ControlId control) {
    schedule(atMs, [this, control] {
        pending_.push_back(Pending{Delivery::Kind::Click, control});
    });
}

void FakeFormHost::schedule(std::int64_t atMs, std::function<void()> action) {
    // scheduleOrder_ breaks ties: actions due at the same time run in the order they were
    // scheduled.
    scheduled_.push_back(Scheduled{atMs, scheduleOrder_++, std::move(action)});
}

// Delivers everything due, then jumps the clock to the next due time, until nothing falls within
// the target. For example, with now at 0 and a 100 ms timer, runFor(250) ticks at 100 and 200 and
// ends with the clock at 250.
void FakeFormHost::runFor(std::int64_t ms) {
    const std::int64_t target = clock_.nowMs() + ms;
    for (;;) {
        while (deliverOne()) {
        }
        const auto next = nextDueMs();
        if (ended_ || !next || *next > target)
            break;
        clock_.set(*next);
    }
    // max keeps the clock from going back when a handler, for example through sleep, moved it past
    // the target.
    clock_.set(std::max(target, clock_.nowMs()));
    while (deliverOne()) {
    }
}

// Jumps from due time to due time until pred holds. It throws StuckWait if the process ended or
// nothing is due by the deadline while pred is still false.
void FakeFormHost::runUntil(const std::function<bool()>& pred, std::int64_t limitMs) {
    const std::int64_t deadline = clock_.nowMs() + limitMs;
    while (deliverOne()) {
    }
    while (!pred()) {
        const auto next = nextDueMs();
        if (ended_ || !next || *next > deadline)
            throw StuckWait("runUntil: the condition did not come about");
        clock_.set(*next);
        while (deliverOne()) {
        }
    }
}

// --- Observing ------------------------------------------------------------------------------

std::vector<std::pair<ControlId, Color>> FakeFormHost::foreColorCalls() const {
    std::vector<std::pair<ControlId, Color>> calls;
    for (const SetterCall& call : setterLog_) {
        if (call.kind == SetterCall::Kind::ForeColor)
            calls.emplace_back(call.id, call.value);
    }
    return calls;
}

// Each entry uses the name from the design, or the numeric id if the design lacks it. Timer ids
// are looked up among the timers, all other ids among the controls.
std::vector<std::string> FakeFormHost::describedLog() const {
    std::vector<std::string> lines;
    for (const SetterCall& call : setterLog_) {
        std::string name;
        if (call.kind == SetterCall::Kind::TimerEnabled) {
            const TimerDesign* t = design_.timer(call.id);
            name = t != nullptr ? t->name : std::to_string(call.id);
        } else {
            const ControlDesign* c = design_.control(call.id);
            name = c != nullptr ? c->name : std::to_string(call.id);
        }
        switch (call.kind) {
        case SetterCall::Kind::Caption:
            lines.push_back(name + " caption " + toUtf8(call.text));
            break;
        case SetterCall::Kind::ToolTip:
            lines.push_back(name + " tooltip " + toUtf8(call.text));
            break;
        case SetterCall::Kind::ForeColor: {
            char hex[16];
            // Always six hex digits: colour 255 gives "0x0000FF".
            std::snprintf(hex, sizeof hex, "0x%06X", static_cast<unsigned>(call.value));
            lines.push_back(name + " forecolor " + hex);
            break;
        }
        case SetterCall::Kind::Enabled:
            lines.push_back(name + " enabled " + std::to_string(call.value));
            break;
        case SetterCall::Kind::TimerEnabled:
            lines.push_back(name + " timer " + std::to_string(call.value));
            break;
        }
    }
    return lines;
}

std::vector<std::int64_t> FakeFormHost::ticksOf(TimerId timer) const {
    std::vector<std::int64_t> ticks;
    for (const Delivery& d : deliveries_) {
        if (d.kind == Delivery::Kind::Timer && d.id == timer)
            ticks.push_back(d.atMs);
    }
    return ticks;
}

// The depth is 1 for a click delivered from a top-level pump. It is higher when delivered while
// another handler is running, for example inside a message box's loop.
std::vector<std::pair<ControlId, int>> FakeFormHost::clicksWithDepth() const {
    std::vector<std::pair<ControlId, int>> clicks;
    for (const Delivery& d : deliveries_) {
        if (d.kind == Delivery::Kind::Click)
            clicks.emplace_back(d.id, d.depth);
    }
    return clicks;
}

std::optional<std::int64_t> FakeFormHost::timerDueAt(TimerId id) const {
    const TimerState& t = timer(id);
    // An off timer reports nothing even though its old dueMs is kept.
    if (!t.on)
        return std::nullopt;
    return t.dueMs;
}

// --- Labels and timers ----------------------------------------------------------------------

const FakeFormHost::Control& FakeFormHost::control(ControlId id) const {
    // at throws std::out_of_range for an id the design did not declare.
    return controls_.at(id);
}
FakeFormHost::Control& FakeFormHost::control(ControlId id) {
    return controls_.at(id);
}
FakeFormHost::TimerState& FakeFormHost::timer(TimerId id) {
    return timers_.at(id);
}
const FakeFormHost::TimerState& FakeFormHost::timer(TimerId id) const {
    return timers_.at(id);
}

void FakeFormHost::log(SetterCall::Kind kind, int id, std::u16string text, std::uint32_t value) {
    // Every setter call is stamped with the virtual time at which it was made.
    setterLog_.push_back(SetterCall{kind, id, std::move(text), value, clock_.nowMs()});
}

void FakeFormHost::setCaption(ControlId id, const std::u16string& text) {
    control(id).caption = text;
    log(SetterCall::Kind::Caption, id, text, 0);
}

std::u16string FakeFormHost::caption(ControlId id) const {
    return control(id).caption;
}

void FakeFormHost::setToolTip(ControlId id, const std::u16string& text) {
    control(id).toolTip = text;
    log(SetterCall::Kind::ToolTip, id, text, 0);
}

std::u16string FakeFormHost::toolTip(ControlId id) const {
    return control(id).toolTip;
}

void FakeFormHost::setForeColor(ControlId id, Color color) {
    control(id).foreColor = color;
    log(SetterCall::Kind::ForeColor, id, {}, color);
}

Color FakeFormHost::foreColor(ControlId id) const {
    return control(id).foreColor;
}

void FakeFormHost::setEnabled(ControlId id, bool on) {
    control(id).enabled = on;
    log(SetterCall::Kind::Enabled, id, {}, on ? 1 : 0);
}

bool FakeFormHost::enabled(ControlId id) const {
    return control(id).enabled;
}

void FakeFormHost::setTimerEnabled(TimerId id, bool on) {
    TimerState& t = timer(id);
    // A timer that is already on keeps its running period.
    if (on && !t.on)
        t.dueMs = clock_.nowMs() + t.periodMs;
    t.on = on;
    log(SetterCall::Kind::TimerEnabled, id, {}, on ? 1 : 0);
}

bool FakeFormHost::timerEnabled(TimerId id) const {
    return timer(id).on;
}

// --- Application ----------------------------------------------------------------------------

void FakeFormHost::messageBox(const std::u16string& text,
                              const std::optional<std::u16string>& title) {
    // The box is kept by index, not by reference: a nested box pushes onto the list and may
    // reallocate it.
    const std::size_t index = messageBoxes_.size();
    messageBoxes_.push_back(MessageBoxCall{text, title, clock_.nowMs(), std::nullopt});
    // The box stays open for messageBoxOpenMs of virtual time. Events due before then run nested
    // in it, while input is dropped because boxesOpen_ is raised.
    const std::int64_t closesAt = clock_.nowMs() + messageBoxOpenMs;
    {
        Raise open(boxesOpen_);
        if (onMessageBox)
            onMessageBox(
                MessageBoxCall(messageBoxes_[index])); // a copy: a nested box may grow the list
        // The box's own loop: whatever becomes due runs nested in it until it is closed.
        for (;;) {
            while (deliverOne()) {
            }
            const auto next = nextDueMs();
            if (ended_ || !next || *next > closesAt)
                break;
            clock_.set(*next);
        }
        // If nothing was due, the clock jumps to the close time. After the process ends, the clock
        // is left where it is.
        if (!ended_ && clock_.nowMs() < closesAt)
            clock_.set(closesAt);
    }
    messageBoxes_[index].closedAtMs = clock_.nowMs();
}

void FakeFormHost::sleep(int milliseconds) {
    // Sleeping only moves the virtual clock: nothing is delivered, so timers that fell due wait
    // for the next pump.
    sleeps_.push_back(milliseconds);
    clock_.advance(milliseconds);
}

void FakeFormHost::endProcess() {
    // Only the first end is timed; later calls leave endedAtMs_ unchanged.
    if (!ended_)
        endedAtMs_ = clock_.nowMs();
    ended_ = true;
}

void FakeFormHost::hideFromTaskbar() {
    ++hideCalls_;
    hidden_ = true;
    if (onHide)
        onHide();
}

// --- Event pump -----------------------------------------------------------------------------

void FakeFormHost::doEvents() {
    ++doEventsCalls_;
    bool delivered = false;
    while (deliverOne())
        delivered = true;
    // Called over and over with nothing due and time standing still: a loop that spins instead
    // of resting would hang the test, so it fails instead.
    if (delivered || clock_.nowMs() != idleSinceMs_) {
        // Any delivery or any passing of time starts the idle count again from this moment.
        idleDoEvents_ = 0;
        idleSinceMs_ = clock_.nowMs();
    } else if (++idleDoEvents_ > kMaxIdleDoEvents) {
        throw StuckWait("doEvents: called in a loop with nothing due (a busy wait)");
    }
}

void FakeFormHost::waitForEvents() {
    // Jumps the clock to the next due time and delivers everything due then. It throws StuckWait
    // when nothing will ever be due or that time lies beyond timeLimitMs_.
    ++waitCalls_;
    if (ended_) {
        // A toolkit ends the process here; a caller that keeps waiting after the end would hang.
        if (++waitsAfterEnd_ > kMaxIdleDoEvents)
            throw StuckWait("waitForEvents: called again and again after the process ended");
        return;
    }
    const auto next = nextDueMs();
    if (!next)
        throw StuckWait("waitForEvents: no event will ever be due");
    if (*next > timeLimitMs_)
        throw StuckWait("waitForEvents: past the virtual time limit");
    // Pending input is due now, so the clock is never moved backwards here.
    if (*next > clock_.nowMs())
        clock_.set(*next);
    while (deliverOne()) {
    }
}

// Queued input counts as due now. A timer whose handler is running is left out, so a nested pump
// never waits for it.
std::optional<std::int64_t> FakeFormHost::nextDueMs() const {
    if (ended_)
        return std::nullopt;
    std::optional<std::int64_t> next;
    const auto consider = [&](std::int64_t at) {
        if (!next || at < *next)
            next = at;
    };
    if (!pending_.empty())
        consider(clock_.nowMs());
    for (const Scheduled& s : scheduled_)
        consider(s.atMs);
    for (const auto& [id, t] : timers_) {
        if (t.on && !t.running)
            consider(t.dueMs);
    }
    return next;
}

// Delivers at most one event, in the order input, then scheduled actions, then timers. It returns
// false only when nothing is due; dropped input still counts as a delivery.
bool FakeFormHost::deliverOne() {
    if (ended_ || events_ == nullptr)
        return false;
    const std::int64_t now = clock_.nowMs();

    // Input first, in the order it came.
    if (!pending_.empty()) {
        // The event is copied and removed before its handler runs, because the handler may queue
        // more input or pump again.
        const Pending p = pending_.front();
        pending_.erase(pending_.begin());
        // A modal box blocks input to the window: the click is lost, as with a real toolkit.
        if (boxesOpen_ > 0) {
            ++blockedInput_;
            return true;
        }
        // The depth is raised before recording, so a top-level delivery is stored with depth 1 and
        // a nested one with more.
        Raise nested(depth_);
        if (p.kind == Delivery::Kind::Click) {
            // A disabled label delivers no click.
            if (!control(p.id).enabled)
                return true;
            deliveries_.push_back(Delivery{p.kind, p.id, now, depth_});
            events_->Click(p.id);
        } else {
            deliveries_.push_back(Delivery{p.kind, p.id, now, depth_});
            events_->MouseDown(p.id, p.button, p.shift, p.x, p.y);
        }
        return true;
    }

    // Scheduled actions that are due, earliest (then first scheduled) first.
    auto due = scheduled_.end();
    for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it) {
        if (it->atMs <= now && (due == scheduled_.end() || it->atMs < due->atMs ||
                                (it->atMs == due->atMs && it->order < due->order)))
            due = it;
    }
    if (due != scheduled_.end()) {
        // The action is taken out and erased before it runs. An action that schedules or pumps
        // therefore neither sees itself again nor invalidates the iterator.
        const auto action = std::move(due->action);
        scheduled_.erase(due);
        action();
        return true;
    }

    // Timers that are due, earliest first.
    TimerId tickId = 0;
    TimerState* tick = nullptr;
    for (auto& [id, t] : timers_) {
        if (t.on && !t.running && t.dueMs <= now && (tick == nullptr || t.dueMs < tick->dueMs)) {
            tick = &t;
            tickId = id;
        }
    }
    if (tick == nullptr)
        return false;
    // Ticks missed while nothing pumped are folded into one, as WM_TIMER does; the next one is
    // due a whole number of periods after this one's due time.
    const std::int64_t period = std::max<std::int64_t>(tick->periodMs, 1);
    // For example, with dueMs 100, period 100 and now 350: (250/100 + 1) * 100 = 300, so the next
    // tick is due at 400, and the ticks at 100, 200 and 300 become this one.
    tick->dueMs += ((now - tick->dueMs) / period + 1) * period;
    Raise nested(depth_);
    // While its handler runs, the timer is hidden from nextDueMs and deliverOne, so a nested pump
    // cannot re-enter it.
    Hold running(tick->running);
    deliveries_.push_back(Delivery{Delivery::Kind::Timer, tickId, now, depth_});
    events_->Timer(tickId);
    return true;
}

} // namespace vc::test
