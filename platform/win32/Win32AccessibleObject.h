// The client area's IAccessible, over the window's accessible model: its children are simple
// elements addressed by child id (1 to n). Win32Accessible serves it to readers.
#pragma once

#include "platform/win32/WinApi.h"
#include "window/AccessibleForm.h"

#include <oleacc.h>

#include <cstddef>
#include <optional>
#include <string>

namespace vc::win32 {

// What the object reads: the window, the model, where each control is drawn, and the functions
// of oleacc and oleaut32 it calls (loaded on a reader's first visit; the first may be null).
struct AccessibleSite {
    using AccessibleObjectFromWindowFn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    using SysAllocStringLenFn = BSTR(WINAPI*)(const OLECHAR*, UINT);

    HWND window;
    AccessibleForm& model;
    AccessibleForm::BoxOf boxOf;
    AccessibleObjectFromWindowFn accessibleObjectFromWindow = nullptr;
    SysAllocStringLenFn sysAllocStringLen = nullptr;

    BSTR text(const std::u16string& s) const {
        return sysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()),
                                 static_cast<UINT>(s.size()));
    }
    // The model's element for a child id of 1 or more.
    std::optional<std::size_t> index(const VARIANT& child) const {
        if (child.vt != VT_I4 || child.lVal < 1 ||
            static_cast<std::size_t>(child.lVal) > model.count())
            return std::nullopt;
        return static_cast<std::size_t>(child.lVal - 1);
    }
    static bool isSelf(const VARIANT& child) {
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    }
    // A box of the client area on the screen.
    RECT toScreen(PixelBox box) const {
        RECT r{box.left, box.top, box.right, box.bottom};
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

class ClientAccessible : public IAccessible {
public:
    // The window is going: every call answers CO_E_OBJNOTCONNECTED from then on.
    virtual void detach() = 0;
};

// A new object over a site that outlives it or is detached first; its one reference is the
// caller's.
ClientAccessible* newClientAccessible(const AccessibleSite& site);

// The interface id, defined here: oleacc's is in no import library that is linked, and MinGW's
// liboleacc.a would hand over a code thunk for IID_IAccessible instead of the GUID.
inline constexpr GUID kIidAccessible{
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

} // namespace vc::win32
