// The mouse over the Win32 window: button messages turned into the form's clicks and presses,
// the capture a click holds, and the design's pointer. Which control takes the mouse, and what a
// button does there, is the design's rule (window/ControlRules.h); this only forwards.
#pragma once

#include "platform/FormHost.h"
#include "platform/win32/Win32FormState.h"
#include "window/ControlRules.h"

namespace vc::win32 {

class Mouse {
public:
    explicit Mouse(const FormState& form);

    // A button went down (1 left, 2 right, 4 middle; keys as the message gives them).
    void down(HWND window, FormEvents* events, int button, WPARAM keys, POINT at);
    // The left button came up.
    void up(HWND window, FormEvents* events, POINT at);
    // The window lost the mouse: no click comes of the press.
    void cancel() { buttons_.cancel(); }
    // WM_SETCURSOR: shows the design's pointer where the rule says; false to let Windows show
    // the class's arrow.
    bool setCursor(HWND window, HCURSOR pointer) const;

private:
    const FormState& form_;
    MouseButtons buttons_;
};

} // namespace vc::win32
