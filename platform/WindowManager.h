// The window manager's calls that shape and move the window, shaped after the user32/gdi32
// calls they stand for. The Win32 build forwards them; other builds render what they ask.
#pragma once

#include <cstdint>

namespace vc {

using WindowHandle = std::uint64_t;
using RegionHandle = std::uint64_t;

namespace wm {
inline constexpr std::uint32_t kNcLButtonDown = 0xA1; // WM_NCLBUTTONDOWN
inline constexpr std::uintptr_t kHtCaption = 2;       // HTCAPTION
} // namespace wm

class WindowManager {
public:
    virtual ~WindowManager() = default;

    // A region handle, or 0 when none could be made.
    virtual RegionHandle CreateRoundRectRgn(int left, int top, int right, int bottom,
                                            int ellipseWidth, int ellipseHeight) = 0;
    // Non-zero on success. On success the system owns the region.
    virtual int SetWindowRgn(WindowHandle window, RegionHandle region, bool redraw) = 0;
    virtual bool ReleaseCapture() = 0;
    virtual std::intptr_t SendMessage(WindowHandle window, std::uint32_t message,
                                      std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

} // namespace vc
