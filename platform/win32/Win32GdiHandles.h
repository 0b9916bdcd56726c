// Owning wrappers for the window's user32 and gdi32 objects: fonts, bitmaps, pens, regions,
// icons, cursors, memory DCs, windows and DCs borrowed from a window.
#pragma once

#include "platform/win32/Win32Handles.h"

namespace vc::win32 {

template <typename T> struct GdiObjectTraits {
    using Value = T;
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { ::DeleteObject(v); }
};

struct IconTraits {
    using Value = HICON;
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { ::DestroyIcon(v); }
};

struct CursorTraits {
    using Value = HCURSOR;
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { ::DestroyCursor(v); }
};

struct MemoryDcTraits {
    using Value = HDC;
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { ::DeleteDC(v); }
};

struct WindowTraits {
    using Value = HWND;
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { ::DestroyWindow(v); }
};

using UniqueFont = UniqueHandle<GdiObjectTraits<HFONT>>;
using UniqueBitmap = UniqueHandle<GdiObjectTraits<HBITMAP>>;
using UniquePen = UniqueHandle<GdiObjectTraits<HPEN>>;
using UniqueRegion = UniqueHandle<GdiObjectTraits<HRGN>>;
using UniqueIcon = UniqueHandle<IconTraits>;
using UniqueCursor = UniqueHandle<CursorTraits>;
using UniqueMemoryDc = UniqueHandle<MemoryDcTraits>;
using UniqueWindow = UniqueHandle<WindowTraits>;

// A DC borrowed with GetDC, given back with ReleaseDC. A null window borrows the screen's.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
    ~WindowDc() {
        if (dc_)
            ::ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC for the lifetime of this value, then puts the old one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object)
        : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (old_)
            ::SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// BeginPaint and EndPaint as one value.
class PaintScope {
public:
    explicit PaintScope(HWND window) : window_(window) { dc_ = ::BeginPaint(window, &ps_); }
    ~PaintScope() { ::EndPaint(window_, &ps_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return dc_; }
    const RECT& dirty() const { return ps_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT ps_{};
    HDC dc_ = nullptr;
};

} // namespace vc::win32
