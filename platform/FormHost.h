// The forms toolkit as the window's logic sees it: controls and timers addressed by the
// identifiers of the window's design, plus the few application services the logic needs.
#pragma once

#include "platform/FormDesign.h"
#include "platform/WindowManager.h"

#include <optional>
#include <string>

namespace vc {

// What the toolkit raises; the window's logic implements it.
class FormEvents {
public:
    virtual ~FormEvents() = default;
    virtual void Form_Load() = 0;
    virtual void Click(ControlId control) = 0;
    // button: 1 left, 2 right, 4 middle; shift: 1 shift, 2 ctrl, 4 alt; position in twips.
    virtual void MouseDown(ControlId control, int button, int shift, float x, float y) = 0;
    virtual void Timer(TimerId timer) = 0;
    // Raised after the window has laid itself out again at another DPI (moved to a monitor with
    // another scale): its twips per pixel and its size in pixels are the new ones. A toolkit that
    // never changes its DPI while the window is open never raises it.
    virtual void Form_DpiChanged() {}
};

class FormHost {
public:
    virtual ~FormHost() = default;

    // Labels.
    virtual void setCaption(ControlId control, const std::u16string& text) = 0;
    virtual std::u16string caption(ControlId control) const = 0;
    virtual void setToolTip(ControlId control, const std::u16string& text) = 0;
    virtual std::u16string toolTip(ControlId control) const = 0;
    virtual void setForeColor(ControlId control, Color color) = 0;
    virtual Color foreColor(ControlId control) const = 0;
    virtual void setEnabled(ControlId control, bool enabled) = 0;
    virtual bool enabled(ControlId control) const = 0;
    // Queues a click on a label, delivered by the event loop as a mouse click is: after the
    // handler that runs now, nested in a waiting one, and not at all if the label is disabled by
    // then. A screen reader's press comes this way, so that the reader never waits on a command.
    virtual void postClick(ControlId control) = 0;
    // False while the window takes no input from the user, as while a modal box is open: neither
    // a click nor a posted one reaches a label then.
    virtual bool acceptsInput() const = 0;

    // Timers. Switching on a timer that is already on keeps its running period.
    virtual void setTimerEnabled(TimerId timer, bool on) = 0;
    virtual bool timerEnabled(TimerId timer) const = 0;

    // A modal box with an OK button alone; no title means the application's title.
    virtual void messageBox(const std::u16string& text,
                            const std::optional<std::u16string>& title) = 0;

    // Runs every pending event's handler, nested in the caller, and returns when none is left.
    virtual void doEvents() = 0;
    // Rests until at least one event is due, then runs what is pending. Never spins.
    virtual void waitForEvents() = 0;
    // Suspends the thread (Sleep).
    virtual void sleep(int milliseconds) = 0;
    // Ends the process at once. A test double records it and returns; callers return after it.
    virtual void endProcess() = 0;

    // Application and window.
    virtual void hideFromTaskbar() = 0;
    virtual std::u16string executableFolder() const = 0;
    virtual char16_t pathSeparator() const = 0;
    virtual float twipsPerPixelX() const = 0;
    virtual float twipsPerPixelY() const = 0;
    virtual float windowWidthTwips() const = 0;
    virtual float windowHeightTwips() const = 0;
    virtual std::optional<WindowHandle> windowHandle() const = 0;
};

} // namespace vc
