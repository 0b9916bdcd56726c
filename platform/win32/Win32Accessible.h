// Screen readers on Windows: the window's accessible model through MSAA. WM_GETOBJECT for the
// client area is answered with an IAccessible whose simple children (child ids 1 to n) are the
// model's elements, and the model's changes go out as WinEvents, which Windows' UI Automation
// proxy passes on to Narrator and other UIA clients. oleacc and oleaut32 are loaded on the first
// WM_GETOBJECT, so a tool that no reader looks at goes without them.
#pragma once

#include "platform/win32/WinApi.h"
#include "window/AccessibleForm.h"

#include <memory>
#include <optional>
#include <vector>

namespace vc::win32 {

class Win32Accessible {
public:
    // boxOf gives each control's box in client pixels, as it is drawn and hit now; the window and
    // the model must outlive this object, or be disconnected from it first.
    Win32Accessible(HWND window, AccessibleForm& model, AccessibleForm::BoxOf boxOf);
    ~Win32Accessible();
    Win32Accessible(const Win32Accessible&) = delete;
    Win32Accessible& operator=(const Win32Accessible&) = delete;

    // The answer to WM_GETOBJECT, or none when the request is for another object or the
    // libraries cannot be had: DefWindowProc answers then.
    std::optional<LRESULT> getObject(WPARAM wParam, LPARAM lParam);
    // Raises the WinEvents for what changed of a control since it was last announced.
    void announce(ControlId control);
    // The same for every element: after a modal box has blocked the window, or let it go.
    void announceAll();
    // Tells readers that every element has moved (the window was laid out again at a new DPI).
    void laidOut();
    // The window is going: clients that still hold the object get an error from every call.
    void disconnect();

    struct Impl; // shared with the COM object in the source

private:
    // Raises the toolkit's events for the model's changes.
    void tell(const std::vector<AccessibleEvent>& changes);

    std::unique_ptr<Impl> impl_;
};

} // namespace vc::win32
