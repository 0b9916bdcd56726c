// A window's DPI, and what is made anew at it: the fonts, every control's box, the logo and the
// pointer. Every figure comes from the design's FormMetrics; none is computed here.
#pragma once

#include "platform/win32/Win32FormState.h"
#include "platform/win32/Win32GdiHandles.h"

#include <vector>

namespace vc::win32 {

// The system's DPI, which a window starts at and the system metrics are given at.
int systemDpi();
// The DPI of the monitor a window is on; 0 where the system cannot tell (before Windows 10),
// which then has one DPI for every monitor.
int dpiOfWindow(HWND window);

// What the window draws with at its DPI.
struct DpiLook {
    std::vector<UniqueFont> fonts;
    UniqueIcon logo;
    int logoSize = 0;
    UniqueCursor pointer;
};

// Lays the controls out at a DPI, as at creation: the metrics, the fonts, every control's box
// (an auto-size label fitted to its caption again), the logo and the pointer. The window's own
// size is the caller's: at creation the design's, on a DPI change the one Windows suggests.
void layOut(FormState& form, DpiLook& look, int dpi);

} // namespace vc::win32
