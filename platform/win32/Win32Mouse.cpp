// Mouse buttons turned into clicks and presses by the design's rules, the capture, the pointer.
#include "platform/win32/Win32Mouse.h"

namespace vc::win32 {

namespace {

int shiftState(WPARAM keys) {
    int shift = 0;
    if (keys & MK_SHIFT)
        shift |= 1;
    if (keys & MK_CONTROL)
        shift |= 2;
    if (::GetKeyState(VK_MENU) < 0)
        shift |= 4;
    return shift;
}

} // namespace

Mouse::Mouse(const FormState& form)
    : form_(form), buttons_(
                       form.design, [&form](ControlId id) { return form.boxOf(id); },
                       [&form](ControlId id) { return form.enabledOf(id); }) {}

void Mouse::down(HWND window, FormEvents* events, int button, WPARAM keys, POINT at) {
    if (!events)
        return;
    if (const auto press = buttons_.press(button, at.x, at.y)) {
        events->MouseDown(press->control, press->button, shiftState(keys),
                          form_.metrics.twips(static_cast<float>(press->x)),
                          form_.metrics.twips(static_cast<float>(press->y)));
    } else if (buttons_.pressing()) {
        // A click is a press and a release on the same label: hold the mouse till then.
        ::SetCapture(window);
    }
}

void Mouse::up(HWND window, FormEvents* events, POINT at) {
    if (!buttons_.pressing())
        return;
    // Before the capture goes: losing it cancels the press.
    const auto clicked = buttons_.release(at.x, at.y);
    if (::GetCapture() == window)
        ::ReleaseCapture();
    if (clicked && events)
        events->Click(*clicked);
}

bool Mouse::setCursor(HWND window, HCURSOR pointer) const {
    POINT p{};
    if (!pointer || !::GetCursorPos(&p) || !::ScreenToClient(window, &p))
        return false;
    const FormState& form = form_;
    if (!customPointerAt(
            form.design, [&form](ControlId id) { return form.boxOf(id); },
            [&form](ControlId id) { return form.enabledOf(id); }, p.x, p.y))
        return false;
    ::SetCursor(pointer);
    return true;
}

} // namespace vc::win32
