// The rules of a design's controls that every toolkit and the accessible model follow: which
// control takes the mouse at a point, what a button does there, which pointer shows, and whether
// a label's caption wraps. A toolkit forwards its mouse events and draws; it decides none of it.
#pragma once

#include "platform/FormDesign.h"

#include <functional>
#include <optional>

namespace vc {

// Where each control is drawn now, in a toolkit's pixels.
using BoxOf = std::function<PixelBox(ControlId)>;
// Whether a control is enabled now.
using EnabledOf = std::function<bool(ControlId)>;

// Whether a control answers the mouse at all: a click or a press of its own.
bool takesMouse(const ControlDesign& control);

// The control that takes the mouse at a point: the topmost of those that answer it, the others
// looked through, so that each gets its whole box (the close mark's bottom row lies under the
// title's top row). A disabled control still takes the point, and does nothing with it.
std::optional<ControlId> controlTakingMouseAt(const FormDesign& design, const BoxOf& boxOf, int x,
                                              int y);

// Whether the design's own pointer shows at a point: over an enabled control that asks for it.
bool customPointerAt(const FormDesign& design, const BoxOf& boxOf, const EnabledOf& enabledOf,
                     int x, int y);

// Whether a label's caption wraps onto more lines within its box; an auto-size label is one line
// fitted to its caption.
bool labelWraps(const ControlDesign& control);

// A press on a control that handles the mouse going down (the top strip that drags the window).
struct MouseDownAt {
    ControlId control = 0;
    int button = 1;   // 1 left, 2 right, 4 middle
    int x = 0, y = 0; // pixels from the control's top left
};

// What the mouse buttons do over a window's controls. A click is a left press and release on the
// same enabled label that takes clicks; a press on a control that handles presses is raised at
// once. The toolkit holds the mouse (captures it) while pressing() is true.
class MouseButtons {
public:
    MouseButtons(const FormDesign& design, BoxOf boxOf, EnabledOf enabledOf);

    // A button went down at a point: the press to raise, if any.
    std::optional<MouseDownAt> press(int button, int x, int y);
    // The left button came up at a point: the control clicked, if any.
    std::optional<ControlId> release(int x, int y);
    // The toolkit lost the mouse (another window took it): no click comes of the press.
    void cancel() { pressed_.reset(); }
    bool pressing() const { return pressed_.has_value(); }

private:
    const FormDesign& design_;
    BoxOf boxOf_;
    EnabledOf enabledOf_;
    std::optional<ControlId> pressed_;
};

} // namespace vc
