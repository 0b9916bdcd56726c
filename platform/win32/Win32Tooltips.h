// The labels' tooltips: one comctl32 tooltip control with a tool over each label that has a
// tooltip. comctl32 is loaded only when the mouse first comes over the window: until then the
// idle tool does without its 2-3 MB.
#pragma once

#include "platform/win32/SystemLibrary.h"
#include "platform/win32/Win32FormState.h"
#include "platform/win32/Win32GdiHandles.h"

#include <vector>

namespace vc::win32 {

class Tooltips {
public:
    // The mouse moved over the owner: the first time, the tooltips are made (common controls 6,
    // as the manifest asks; tried once, and without them the window just shows none) and shown
    // this very move, since they watch the window only from the next message on.
    void mouseMoved(HWND owner, HINSTANCE instance, std::vector<ControlState>& controls,
                    UINT message, WPARAM wParam, LPARAM lParam);
    // Brings a label's tool in line with its tooltip and box: added, moved, changed or removed.
    void sync(HWND owner, ControlState& control);
    // Destroys the tooltip window, which must go before the window that owns it.
    void destroy() { tips_.reset(); }
    // The owner was destroyed from outside, and the owned tooltip window with it.
    void forget() { static_cast<void>(tips_.release()); }

private:
    void create(HWND owner, HINSTANCE instance, std::vector<ControlState>& controls);

    // Declared first: it outlives the tooltip window.
    SystemLibrary commonControls_;
    UniqueWindow tips_;
    bool tried_ = false;
};

} // namespace vc::win32
