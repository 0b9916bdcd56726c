// A window's DPI, and the fonts, boxes, logo and pointer laid out at it.
#include "platform/win32/Win32Dpi.h"

#include "platform/win32/SystemLibrary.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Painting.h"
#include "platform/win32/Win32Pictures.h"
#include "platform/win32/Win32Resources.h"

#include <string>

namespace vc::win32 {

namespace {

// A font of the design at a character height in pixels (negative: the em, not the cell).
UniqueFont makeFont(const FontDesign& design, int pixelHeight) {
    const std::wstring family = toWide(design.family);
    return UniqueFont(::CreateFontW(-pixelHeight, 0, 0, 0, design.weight, FALSE, FALSE, FALSE,
                                    static_cast<DWORD>(design.charset), OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, family.c_str()));
}

} // namespace

int systemDpi() {
    int dpi = 0;
    if (WindowDc screen(nullptr); screen)
        dpi = ::GetDeviceCaps(screen.get(), LOGPIXELSX);
    return dpi > 0 ? dpi : kDefaultDpi;
}

int dpiOfWindow(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const SystemLibrary user32(L"user32.dll");
    static const auto getDpi = user32.function<GetDpiForWindowFn>("GetDpiForWindow");
    return getDpi ? static_cast<int>(getDpi(window)) : 0;
}

void layOut(FormState& form, DpiLook& look, int dpi) {
    form.metrics = metricsAt(form.design, dpi);
    const FormMetrics& m = form.metrics;
    std::vector<UniqueFont> made;
    made.push_back(makeFont(form.design.font, m.fontHeight(form.design.font)));
    const HFONT formFont = made.back().get();
    for (auto& c : form.controls) {
        const ControlDesign& d = *c.design;
        const PixelBox box = m.box(d);
        c.box = RECT{box.left, box.top, box.right, box.bottom};
        c.font = formFont;
        if (d.font) {
            made.push_back(makeFont(*d.font, m.fontHeight(*d.font)));
            c.font = made.back().get();
        }
        fitToCaption(c);
    }
    // The old fonts go only now that no control draws with them.
    look.fonts = std::move(made);

    look.logoSize = m.pictureLength(48);
    look.logo = loadIcon(form.instance, VC_RES_LOGO_ICON, look.logoSize);
    UniqueCursor next =
        pointerFromIcon(form.instance, VC_RES_POINTER_ICON,
                        ::MulDiv(::GetSystemMetrics(SM_CXCURSOR), m.dpi(), form.systemDpi));
    // The pointer may be the one showing: never destroy it before it is replaced.
    if (look.pointer && ::GetCursor() == look.pointer.get())
        ::SetCursor(next.get());
    look.pointer = std::move(next);
}

} // namespace vc::win32
