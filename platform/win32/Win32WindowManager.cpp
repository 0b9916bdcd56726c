// The window-manager calls the window's logic makes: regions, capture, the drag message.
#include "platform/win32/Win32WindowManager.h"

#include <algorithm>

namespace vc::win32 {

namespace {

// A WindowHandle holds the HWND's bits as an integer; casting through uintptr_t turns it back into
// the same pointer value.
HWND toHwnd(WindowHandle window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

HRGN toHrgn(RegionHandle region) {
    return reinterpret_cast<HRGN>(static_cast<std::uintptr_t>(region));
}

} // namespace

RegionHandle Win32WindowManager::CreateRoundRectRgn(int left, int top, int right, int bottom,
                                                    int ellipseWidth, int ellipseHeight) {
    // On failure, 0 is returned and nothing is tracked.
    HRGN region = ::CreateRoundRectRgn(left, top, right, bottom, ellipseWidth, ellipseHeight);
    if (!region)
        return 0;
    // Tracked so that a region never handed to a window is deleted when this object is destroyed.
    unclaimed_.emplace_back(region);
    return static_cast<RegionHandle>(reinterpret_cast<std::uintptr_t>(region));
}

int Win32WindowManager::SetWindowRgn(WindowHandle window, RegionHandle region, bool redraw) {
    const int result = ::SetWindowRgn(toHwnd(window), toHrgn(region), redraw ? TRUE : FALSE);
    // Only a nonzero result means the window took the region; on failure it stays in unclaimed_
    // and is deleted later.
    if (result != 0) {
        // The system owns the region now; it must not be deleted here.
        const auto it =
            std::find_if(unclaimed_.begin(), unclaimed_.end(),
                         [&](const UniqueRegion& r) { return r.get() == toHrgn(region); });
        // Regions not made by CreateRoundRectRgn here are not found, so nothing is released for
        // them.
        if (it != unclaimed_.end()) {
            // Released before erasing, so destroying the UniqueRegion does not delete a region the
            // window now uses.
            it->release();
            unclaimed_.erase(it);
        }
    }
    return result;
}

bool Win32WindowManager::ReleaseCapture() {
    return ::ReleaseCapture() != FALSE;
}

std::intptr_t Win32WindowManager::SendMessage(WindowHandle window, std::uint32_t message,
                                              std::uintptr_t wParam, std::intptr_t lParam) {
    return static_cast<std::intptr_t>(::SendMessageW(
        toHwnd(window), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)));
}

} // namespace vc::win32
