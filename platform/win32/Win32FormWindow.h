// The Win32 window behind the forms toolkit: its class, its creation, and its window procedure,
// which hands each message to the concern that handles it (painting, DPI, mouse, tooltips,
// timers, the accessibility provider) and decides nothing of its own.
#pragma once

#include "platform/FormHost.h"
#include "platform/win32/Win32Accessible.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32FormState.h"
#include "platform/win32/Win32Mouse.h"
#include "platform/win32/Win32Pictures.h"
#include "platform/win32/Win32Tooltips.h"
#include "window/AccessibleForm.h"

#include <memory>

namespace vc::win32 {

// A click posted to the window (wParam: the control), delivered from the message loop.
inline constexpr UINT kPostedClick = WM_APP + 1;

struct FormWindow {
    // host: where the accessible model reads the controls' captions and flags.
    FormWindow(const FormDesign& design, HINSTANCE instance, FormHost& host);
    ~FormWindow();
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    // Registers the class and creates the window hidden, its timers started; false when it
    // cannot.
    bool create();
    // Lays the controls out at a DPI, their tooltips with them.
    void layOut(int dpi);
    void invalidate(const RECT& box);
    // A screen reader hears what changed of a control (while the window lives: a handler may
    // still set a caption after the window was closed from outside).
    void announce(ControlId control);
    void startTimer(const TimerState& timer);

    FormState form;
    DpiLook look;
    FacePicture face;
    UniqueIcon iconBig;
    UniqueIcon iconSmall;
    // What a screen reader sees, and the MSAA side of it, made with the window.
    AccessibleForm accessible;
    std::unique_ptr<Win32Accessible> reader;
    FormEvents* events = nullptr;
    Mouse mouse;
    Tooltips tooltips;
    UniqueWindow window;

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Windows moved the window to a monitor of another DPI (or the monitor's scale changed): lay
    // it out again, take the rectangle Windows suggests, and let the form recut its outline.
    void dpiChanged(int dpi, const RECT* suggested);
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    bool classRegistered_ = false;
    bool tearingDown_ = false;
};

} // namespace vc::win32
