// A screen reader's side of MSAA, for the tests and the probe: the window's client object and
// what it says of each child, read through oleacc as Narrator or NVDA would read it.
#pragma once

#include "platform/win32/ComPtr.h"
#include "platform/win32/WinApi.h"

#include <oleacc.h>

#include <string>
#include <utility>
#include <vector>

namespace vc::win32::msaa {

// Defined here rather than taken from an import library: MinGW's liboleacc.a defines
// IID_IAccessible as a code thunk, not as the GUID.
inline constexpr GUID kIidAccessible{
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

using win32::ComPtr;

inline VARIANT child(LONG id) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// A BSTR taken over: the text, empty for none.
inline std::wstring take(BSTR s) {
    std::wstring text = s ? std::wstring(s, ::SysStringLen(s)) : std::wstring();
    ::SysFreeString(s);
    return text;
}

// The client area's object of a window, as AccessibleObjectFromWindow gives it.
inline ComPtr<IAccessible> clientOf(HWND window, HRESULT* result = nullptr) {
    ComPtr<IAccessible> acc;
    const HRESULT hr = ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                    kIidAccessible, acc.putVoid());
    if (result)
        *result = hr;
    if (FAILED(hr))
        acc.reset();
    return acc;
}

struct Element {
    LONG id = 0;
    LONG role = 0;
    std::wstring name, description, defaultAction;
    LONG state = 0;
    RECT location{}; // left, top, right, bottom on the screen
};

inline Element describe(IAccessible* acc, LONG id) {
    Element e;
    e.id = id;
    const VARIANT self = child(id);
    BSTR text = nullptr;
    if (acc->get_accName(self, &text) == S_OK)
        e.name = take(text);
    text = nullptr;
    if (acc->get_accDescription(self, &text) == S_OK)
        e.description = take(text);
    text = nullptr;
    if (acc->get_accDefaultAction(self, &text) == S_OK)
        e.defaultAction = take(text);
    VARIANT v;
    ::VariantInit(&v);
    if (SUCCEEDED(acc->get_accRole(self, &v)) && v.vt == VT_I4)
        e.role = v.lVal;
    ::VariantClear(&v);
    if (SUCCEEDED(acc->get_accState(self, &v)) && v.vt == VT_I4)
        e.state = v.lVal;
    ::VariantClear(&v);
    LONG l = 0, t = 0, w = 0, h = 0;
    if (SUCCEEDED(acc->accLocation(&l, &t, &w, &h, self)))
        e.location = RECT{l, t, l + w, t + h};
    return e;
}

// The children as AccessibleChildren lists them: child ids of simple elements.
inline std::vector<Element> childrenOf(IAccessible* acc, HRESULT* result = nullptr) {
    std::vector<Element> out;
    LONG count = 0;
    if (FAILED(acc->get_accChildCount(&count)) || count <= 0)
        return out;
    std::vector<VARIANT> kids(static_cast<std::size_t>(count));
    LONG got = 0;
    const HRESULT hr = ::AccessibleChildren(acc, 0, count, kids.data(), &got);
    if (result)
        *result = hr;
    for (LONG i = 0; i < got; ++i) {
        if (kids[static_cast<std::size_t>(i)].vt == VT_I4)
            out.push_back(describe(acc, kids[static_cast<std::size_t>(i)].lVal));
        ::VariantClear(&kids[static_cast<std::size_t>(i)]);
    }
    return out;
}

// The role and state as Windows words them ("push button", "unavailable").
inline std::wstring roleText(LONG role) {
    wchar_t text[128] = L"";
    ::GetRoleTextW(static_cast<DWORD>(role), text, 128);
    return text;
}

inline std::wstring stateText(LONG state) {
    if (state == 0)
        return L"normal";
    std::wstring all;
    for (LONG bit = 1; bit != 0 && bit <= state; bit <<= 1) {
        if ((state & bit) == 0)
            continue;
        wchar_t text[128] = L"";
        ::GetStateTextW(static_cast<DWORD>(bit), text, 128);
        if (!all.empty())
            all += L", ";
        all += text;
    }
    return all;
}

} // namespace vc::win32::msaa
