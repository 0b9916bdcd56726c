// The window manager's calls, forwarded to user32 and gdi32 as they are.
#pragma once

#include "platform/WindowManager.h"
#include "platform/win32/Win32GdiHandles.h"

#include <vector>

namespace vc::win32 {

class Win32WindowManager final : public WindowManager {
public:
    RegionHandle CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                                    int ellipseHeight) override;
    int SetWindowRgn(WindowHandle window, RegionHandle region, bool redraw) override;
    bool ReleaseCapture() override;
    std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override;

private:
    // Regions made here that no window has taken yet; deleted with this object.
    std::vector<UniqueRegion> unclaimed_;
};

} // namespace vc::win32
