#include "platform/win32/Win32FormHost.h"

#include "platform/win32/SystemLibrary.h"
#include "platform/win32/WicPicture.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Accessible.h"
#include "platform/win32/Win32Resources.h"
#include "window/AccessibleForm.h"
#include "window/ControlRules.h"
#include "window/FormMetrics.h"

#include <commctrl.h>

#include <cstring>

namespace vc::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"VCToolForm";
// A click posted to the window (wParam: the control), delivered from the message loop.
constexpr UINT kPostedClick = WM_APP + 1;
// WM_GETDPISCALEDSIZE (Windows 10 1703 and later), which the Windows 7 headers leave out.
constexpr UINT kWmGetDpiScaledSize = 0x02E4;

struct ControlState {
    const ControlDesign* design = nullptr;
    std::u16string caption;
    std::u16string toolTip;
    std::optional<Color> foreColor;
    bool enabled = true;
    RECT box{};
    HFONT font = nullptr;
    bool hasTool = false;
};

struct TimerState {
    const TimerDesign* design = nullptr;
    bool on = false;
    bool ticking = false; // its handler is running, perhaps waiting in a message box
};

// A font of the design at a character height in pixels (negative: the em, not the cell).
UniqueFont makeFont(const FontDesign& design, int pixelHeight) {
    const std::wstring family = toWide(design.family);
    return UniqueFont(::CreateFontW(-pixelHeight, 0, 0, 0, design.weight, FALSE, FALSE, FALSE,
                                    static_cast<DWORD>(design.charset), OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, family.c_str()));
}

std::span<const std::byte> resourceData(HINSTANCE instance, int id, LPCWSTR type) {
    HRSRC info = ::FindResourceW(instance, MAKEINTRESOURCEW(id), type);
    if (!info)
        return {};
    // Resources stay mapped with the module: nothing to free.
    HGLOBAL loaded = ::LoadResource(instance, info);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return {static_cast<const std::byte*>(data), ::SizeofResource(instance, info)};
}

// The window's face, decoded by the system, its transparent parts filled with the back colour.
UniqueBitmap loadPicture(HINSTANCE instance, int id, Color backColor, SIZE& size) {
    const auto data = resourceData(instance, id, MAKEINTRESOURCEW(10)); // RT_RCDATA
    return decodePicture(data, backColor, size);
}

UniqueIcon loadIcon(HINSTANCE instance, int id, int size) {
    return UniqueIcon(static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}

// An icon carries no hot spot; as a pointer its hot spot is its centre. It is made at the size
// of the system's own pointers (size pixels), which grows with the DPI.
UniqueCursor pointerFromIcon(HINSTANCE instance, int id, int size) {
    const UniqueIcon icon = loadIcon(instance, id, size > 0 ? size : 32);
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon.get(), &info))
        return {};
    const UniqueBitmap mask(info.hbmMask);
    const UniqueBitmap colour(info.hbmColor);
    BITMAP bm{};
    ::GetObjectW(info.hbmMask, sizeof bm, &bm);
    // A monochrome icon's mask holds both halves, one above the other.
    const int height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    info.fIcon = FALSE;
    info.xHotspot = static_cast<DWORD>(bm.bmWidth / 2);
    info.yHotspot = static_cast<DWORD>(height / 2);
    return UniqueCursor(::CreateIconIndirect(&info));
}

// The DPI of the monitor the window is on; 0 where the system cannot tell (before Windows 10),
// which then has one DPI for every monitor.
int dpiOfWindow(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const SystemLibrary user32(L"user32.dll");
    static const auto getDpi = user32.function<GetDpiForWindowFn>("GetDpiForWindow");
    return getDpi ? static_cast<int>(getDpi(hwnd)) : 0;
}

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

RECT toRect(const PixelBox& box) {
    return RECT{box.left, box.top, box.right, box.bottom};
}

} // namespace

struct Win32FormHost::Impl {
    Impl(const FormDesign& d, HINSTANCE i, FormHost& host)
        : design(d), instance(i), accessible(d, host), metrics(metricsAt(d, kDefaultDpi)),
          mouse(
              d, [this](ControlId id) { return boxOf(id); },
              [this](ControlId id) { return enabledOf(id); }) {}

    const FormDesign& design;
    HINSTANCE instance;
    // What a screen reader sees, and the MSAA side of it, made with the window.
    AccessibleForm accessible;
    std::unique_ptr<Win32Accessible> reader;
    FormEvents* events = nullptr;
    // The system's DPI, which the system metrics are given at.
    int systemDpi = kDefaultDpi;
    // Every pixel figure of the design at the window's own DPI.
    FormMetrics metrics;
    // What the buttons do over the controls; its press holds the mouse captured.
    MouseButtons mouse;
    std::vector<ControlState> controls;
    std::vector<TimerState> timers;
    std::vector<UniqueFont> fonts;
    HFONT formFont = nullptr;
    UniqueBitmap picture;
    SIZE pictureSize{};
    UniqueIcon iconBig;
    UniqueIcon iconSmall;
    UniqueIcon logo;
    int logoSize = 0;
    UniqueCursor pointer;
    // comctl32 is loaded with the tooltips, when the mouse first comes over the window: until
    // then the idle tool does without its 2-3 MB. It outlives both windows below; the tooltip
    // window is destroyed before the window that owns it.
    SystemLibrary commonControls;
    bool toolTipsTried = false;
    UniqueWindow window;
    UniqueWindow tips;
    bool classRegistered = false;
    bool tearingDown = false;

    ControlState* find(ControlId id) {
        for (auto& c : controls)
            if (c.design->id == id)
                return &c;
        return nullptr;
    }
    const ControlState* find(ControlId id) const { return const_cast<Impl*>(this)->find(id); }
    TimerState* findTimer(TimerId id) {
        for (auto& t : timers)
            if (t.design->id == id)
                return &t;
        return nullptr;
    }

    // Where a control is drawn and hit now, and whether it is enabled.
    PixelBox boxOf(ControlId id) const {
        const ControlState* c = find(id);
        return c ? PixelBox{c->box.left, c->box.top, c->box.right, c->box.bottom} : PixelBox{};
    }
    bool enabledOf(ControlId id) const {
        const ControlState* c = find(id);
        return c && c->enabled;
    }

    // A screen reader hears what changed of a control (while the window lives: a handler may
    // still set a caption after the window was closed from outside).
    void announce(ControlId id) {
        if (reader && window)
            reader->announce(id);
    }

    void invalidate(const RECT& box) {
        if (!window)
            return;
        RECT r = box;
        // The disabled look draws its light copy one pixel down and right.
        r.right += 1;
        r.bottom += 1;
        ::InvalidateRect(window.get(), &r, FALSE);
    }

    UINT textFlags(const ControlState& c) const {
        UINT flags = DT_NOPREFIX | DT_TOP;
        flags |= c.design->alignment == Alignment::Centre ? DT_CENTER : DT_LEFT;
        flags |= labelWraps(*c.design) ? DT_WORDBREAK : DT_SINGLELINE;
        return flags;
    }

    // Fits an auto-size label's box to its caption on one line, keeping its left and top.
    void fitToCaption(ControlState& c) {
        if (!c.design->autoSize)
            return;
        WindowDc dc(nullptr);
        if (!dc)
            return;
        SelectedObject font(dc.get(), c.font);
        const std::wstring text = toWide(c.caption);
        RECT r{c.box.left, c.box.top, c.box.left, c.box.top};
        ::DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &r,
                    DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        c.box.right = r.right;
        c.box.bottom = r.bottom;
    }

    // Lays the window out at a DPI, from the design, as at creation: the fonts, every control's
    // box (an auto-size label fitted to its caption again), the tooltips' boxes, the logo and the
    // pointer. The background picture is scaled as it is drawn. The window's own size is the
    // caller's: at creation the design's, on a DPI change the one Windows suggests.
    void layOut(int dpi) {
        metrics = metricsAt(design, dpi);
        std::vector<UniqueFont> made;
        made.push_back(makeFont(design.font, metrics.fontHeight(design.font)));
        formFont = made.back().get();
        for (auto& c : controls) {
            const ControlDesign& d = *c.design;
            c.box = toRect(metrics.box(d));
            c.font = formFont;
            if (d.font) {
                made.push_back(makeFont(*d.font, metrics.fontHeight(*d.font)));
                c.font = made.back().get();
            }
            fitToCaption(c);
            if (c.hasTool)
                syncTool(c);
        }
        // The old fonts go only now that no control draws with them.
        fonts = std::move(made);

        logoSize = metrics.pictureLength(48);
        logo = loadIcon(instance, VC_RES_LOGO_ICON, logoSize);
        UniqueCursor next =
            pointerFromIcon(instance, VC_RES_POINTER_ICON,
                            ::MulDiv(::GetSystemMetrics(SM_CXCURSOR), metrics.dpi(), systemDpi));
        // The pointer may be the one showing: never destroy it before it is replaced.
        if (pointer && ::GetCursor() == pointer.get())
            ::SetCursor(next.get());
        pointer = std::move(next);
    }

    // Windows moved the window to a monitor of another DPI (or the monitor's scale changed): lay
    // it out again, take the rectangle Windows suggests, and let the form recut its outline.
    void dpiChanged(int dpi, const RECT* suggested) {
        if (dpi <= 0)
            return;
        layOut(dpi);
        if (suggested)
            ::SetWindowPos(window.get(), nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        ::InvalidateRect(window.get(), nullptr, FALSE);
        if (reader)
            reader->laidOut();
        if (events)
            events->Form_DpiChanged();
    }

    void syncTool(ControlState& c) {
        if (!tips)
            return;
        std::wstring text = toWide(c.toolTip);
        TOOLINFOW info{};
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.uFlags = TTF_SUBCLASS;
        info.hwnd = window.get();
        info.uId = static_cast<UINT_PTR>(c.design->id);
        info.rect = c.box;
        info.lpszText = text.data();
        if (text.empty()) {
            if (c.hasTool)
                ::SendMessageW(tips.get(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
            c.hasTool = false;
        } else if (!c.hasTool) {
            c.hasTool = ::SendMessageW(tips.get(), TTM_ADDTOOLW, 0,
                                       reinterpret_cast<LPARAM>(&info)) != FALSE;
        } else {
            ::SendMessageW(tips.get(), TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
            ::SendMessageW(tips.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
        }
    }

    // Loads common controls 6 (the manifest asks for them) and makes one tool per label that
    // has a tooltip. Tried once; without it the window just shows no tooltips.
    void createToolTips() {
        if (toolTipsTried || !window)
            return;
        toolTipsTried = true;
        // The manifest's common controls 6 still come from the side-by-side store.
        commonControls = SystemLibrary(L"comctl32.dll");
        using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        const auto init = commonControls.function<Init>("InitCommonControlsEx");
        const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
        if (!init || !init(&classes))
            return;
        tips.reset(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window.get(),
                                     nullptr, instance, nullptr));
        for (auto& c : controls)
            if (c.design->kind == ControlKind::Label)
                syncTool(c);
    }

    void startTimer(const TimerState& t) {
        if (window && t.design->intervalMs > 0)
            ::SetTimer(window.get(), static_cast<UINT_PTR>(t.design->id),
                       static_cast<UINT>(t.design->intervalMs), nullptr);
    }

    void drawLabel(HDC dc, const ControlState& c) const {
        if (c.caption.empty())
            return;
        SelectedObject font(dc, c.font);
        const std::wstring text = toWide(c.caption);
        const int length = static_cast<int>(text.size());
        const UINT flags = textFlags(c);
        RECT box = c.box;
        if (!c.enabled) {
            // Engraved, as disabled labels look: a light copy a pixel lower right, grey on top.
            RECT light = box;
            ::OffsetRect(&light, 1, 1);
            ::SetTextColor(dc, ::GetSysColor(COLOR_3DHILIGHT));
            ::DrawTextW(dc, text.c_str(), length, &light, flags);
            ::SetTextColor(dc, ::GetSysColor(COLOR_3DSHADOW));
        } else {
            ::SetTextColor(dc, c.foreColor ? static_cast<COLORREF>(*c.foreColor)
                                           : ::GetSysColor(COLOR_BTNTEXT));
        }
        ::DrawTextW(dc, text.c_str(), length, &box, flags);
    }

    void drawLine(HDC dc, const ControlState& c) const {
        const UniquePen pen(
            ::CreatePen(PS_SOLID, 1, static_cast<COLORREF>(c.foreColor.value_or(0))));
        SelectedObject selected(dc, pen.get());
        const PixelLine l = metrics.line(*c.design);
        ::MoveToEx(dc, l.x1, l.y1, nullptr);
        ::LineTo(dc, l.x2, l.y2);
        // LineTo leaves out the end point; a line control shows both ends.
        ::SetPixel(dc, l.x2, l.y2, static_cast<COLORREF>(c.foreColor.value_or(0)));
    }

    void paint(HDC target, const RECT& dirty) {
        RECT client{};
        ::GetClientRect(window.get(), &client);
        const int width = client.right, height = client.bottom;
        if (width <= 0 || height <= 0)
            return;
        // Drawn off screen first, so labels never flicker over the picture.
        UniqueMemoryDc dc(::CreateCompatibleDC(target));
        UniqueBitmap buffer(::CreateCompatibleBitmap(target, width, height));
        if (!dc || !buffer)
            return;
        SelectedObject selectedBuffer(dc.get(), buffer.get());

        const UniqueHandle<GdiObjectTraits<HBRUSH>> back(
            ::CreateSolidBrush(static_cast<COLORREF>(design.backColor)));
        ::FillRect(dc.get(), &client, back.get());

        if (picture) {
            UniqueMemoryDc source(::CreateCompatibleDC(target));
            SelectedObject selectedPicture(source.get(), picture.get());
            const int w = metrics.pictureLength(pictureSize.cx);
            const int h = metrics.pictureLength(pictureSize.cy);
            if (w == pictureSize.cx && h == pictureSize.cy) {
                ::BitBlt(dc.get(), 0, 0, w, h, source.get(), 0, 0, SRCCOPY);
            } else {
                ::SetStretchBltMode(dc.get(), HALFTONE);
                ::SetBrushOrgEx(dc.get(), 0, 0, nullptr);
                ::StretchBlt(dc.get(), 0, 0, w, h, source.get(), 0, 0, pictureSize.cx,
                             pictureSize.cy, SRCCOPY);
            }
        }

        ::SetBkMode(dc.get(), TRANSPARENT);
        for (const auto& c : controls) {
            switch (c.design->kind) {
            case ControlKind::Image:
                if (c.design->picture == Picture::Logo && logo)
                    ::DrawIconEx(dc.get(), c.box.left, c.box.top, logo.get(), logoSize, logoSize, 0,
                                 nullptr, DI_NORMAL);
                break;
            case ControlKind::Line:
                drawLine(dc.get(), c);
                break;
            case ControlKind::Label:
                drawLabel(dc.get(), c);
                break;
            }
        }
        ::BitBlt(target, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top,
                 dc.get(), dirty.left, dirty.top, SRCCOPY);
    }

    void mouseDown(int button, WPARAM keys, POINT p) {
        if (!events)
            return;
        if (const auto down = mouse.press(button, p.x, p.y)) {
            events->MouseDown(down->control, down->button, shiftState(keys),
                              metrics.twips(static_cast<float>(down->x)),
                              metrics.twips(static_cast<float>(down->y)));
        } else if (mouse.pressing()) {
            // A click is a press and a release on the same label: hold the mouse till then.
            ::SetCapture(window.get());
        }
    }

    void mouseUp(POINT p) {
        if (!mouse.pressing())
            return;
        // Before the capture goes: losing it cancels the press.
        const auto clicked = mouse.release(p.x, p.y);
        if (::GetCapture() == window.get())
            ::ReleaseCapture();
        if (clicked && events)
            events->Click(*clicked);
    }

    bool setCursor() {
        POINT p{};
        if (!pointer || !::GetCursorPos(&p) || !::ScreenToClient(window.get(), &p))
            return false;
        if (!customPointerAt(
                design, [this](ControlId id) { return boxOf(id); },
                [this](ControlId id) { return enabledOf(id); }, p.x, p.y))
            return false;
        ::SetCursor(pointer.get());
        return true;
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PaintScope scope(window.get());
            paint(scope.dc(), scope.dirty());
            return 0;
        }
        case WM_PRINTCLIENT: {
            // What the window shows, drawn into a DC of the caller's (tests, magnifiers).
            RECT client{};
            ::GetClientRect(window.get(), &client);
            paint(reinterpret_cast<HDC>(wParam), client);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (!tips && !toolTipsTried) {
                createToolTips();
                // The tooltips watch the window from the next message on; show them this one.
                if (tips) {
                    MSG current{window.get(), message, wParam, lParam, 0, {}};
                    current.time = static_cast<DWORD>(::GetMessageTime());
                    ::SendMessageW(tips.get(), TTM_RELAYEVENT, 0,
                                   reinterpret_cast<LPARAM>(&current));
                }
            }
            break;
        case WM_LBUTTONDOWN:
            mouseDown(1, wParam, p);
            return 0;
        case WM_RBUTTONDOWN:
            mouseDown(2, wParam, p);
            return 0;
        case WM_MBUTTONDOWN:
            mouseDown(4, wParam, p);
            return 0;
        case WM_LBUTTONUP:
            mouseUp(p);
            return 0;
        case WM_CAPTURECHANGED:
            mouse.cancel();
            return 0;
        case WM_ENABLE:
            // A modal box disables the window while it is open: readers hear that every
            // element stopped taking presses, and again when the box has gone.
            if (reader)
                reader->announceAll();
            return 0;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == window.get() && LOWORD(lParam) == HTCLIENT &&
                setCursor())
                return TRUE;
            break;
        case WM_TIMER: {
            // A message box's loop delivers WM_TIMER as well; a tick that comes while its own
            // handler still runs is dropped, so that a handler never runs inside itself.
            TimerState* t = findTimer(static_cast<TimerId>(wParam));
            if (t && t->on && !t->ticking && events) {
                t->ticking = true;
                events->Timer(t->design->id);
                t->ticking = false;
            }
            return 0;
        }
        case kPostedClick: {
            // As a mouse click: to an enabled label of a window that no modal box has disabled.
            const ControlState* c = find(static_cast<ControlId>(wParam));
            if (c && c->enabled && ::IsWindowEnabled(window.get()) && events)
                events->Click(c->design->id);
            return 0;
        }
        case WM_GETOBJECT:
            if (reader)
                if (const auto answer = reader->getObject(wParam, lParam))
                    return *answer;
            break;
        case kWmGetDpiScaledSize: {
            // The size the window will take at the coming DPI: the design's, laid out at it, not
            // the present size scaled, which can round to another pixel.
            const int dpi = static_cast<int>(wParam);
            auto* size = reinterpret_cast<SIZE*>(lParam);
            if (dpi <= 0 || !size)
                break;
            const FormMetrics coming = metricsAt(design, dpi);
            size->cx = coming.clientWidth();
            size->cy = coming.clientHeight();
            return TRUE;
        }
        case WM_DPICHANGED:
            dpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_DESTROY:
            if (reader)
                reader->disconnect();
            if (!tearingDown)
                ::PostQuitMessage(0);
            return 0;
        default:
            break;
        }
        return ::DefWindowProcW(window.get(), message, wParam, lParam);
    }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* self =
                static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            // Destroyed from outside (Alt+F4, logoff): forget the dead handles rather than
            // destroy them again later. The tooltip window is owned, so it went first.
            if (self && self->window.get() == hwnd) {
                static_cast<void>(self->tips.release());
                static_cast<void>(self->window.release());
                return ::DefWindowProcW(hwnd, message, wParam, lParam);
            }
        }
        if (!self || self->window.get() != hwnd)
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        return self->handle(message, wParam, lParam);
    }

    bool registerClass() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Impl::windowProc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kWindowClass;
        if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
        classRegistered = true;
        return true;
    }

    bool createWindow() {
        int width = metrics.clientWidth();
        int height = metrics.clientHeight();
        const std::wstring title = toWide(design.windowText);
        // Created as an overlapped window for the system's default placement (a popup would
        // land at 0,0), then made a borderless popup before anyone sees it.
        HWND hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, title.c_str(), WS_OVERLAPPED,
                                      CW_USEDEFAULT, CW_USEDEFAULT, width, height, nullptr, nullptr,
                                      instance, this);
        if (!hwnd)
            return false;
        // WM_NCCREATE has set the back pointer; own the window from here on.
        window.reset(hwnd);
        reader = std::make_unique<Win32Accessible>(hwnd, accessible,
                                                   [this](ControlId id) { return boxOf(id); });
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP));
        // Per-monitor aware: the monitor it opens on may have another DPI than the system's.
        if (const int dpi = dpiOfWindow(hwnd); dpi > 0 && dpi != metrics.dpi()) {
            layOut(dpi);
            width = metrics.clientWidth();
            height = metrics.clientHeight();
        }
        ::SetWindowPos(hwnd, nullptr, 0, 0, width, height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (iconBig)
            ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(iconBig.get()));
        if (iconSmall)
            ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(iconSmall.get()));

        for (const auto& t : timers)
            if (t.on)
                startTimer(t);
        return true;
    }
};

Win32FormHost::Win32FormHost(const FormDesign& design, HINSTANCE instance)
    : impl_(std::make_unique<Impl>(design, instance, *this)) {
    Impl& m = *impl_;
    // The window starts at the system's DPI; one for both axes, as Windows has it.
    if (WindowDc screen(nullptr); screen)
        m.systemDpi = ::GetDeviceCaps(screen.get(), LOGPIXELSX);
    if (m.systemDpi <= 0)
        m.systemDpi = kDefaultDpi;

    m.controls.reserve(design.controls.size());
    for (const auto& d : design.controls) {
        ControlState c;
        c.design = &d;
        c.caption = d.caption;
        c.toolTip = d.toolTip;
        c.foreColor = d.foreColor;
        m.controls.push_back(std::move(c));
    }
    m.layOut(m.systemDpi);
    for (const auto& t : design.timers)
        m.timers.push_back(TimerState{&t, t.enabledAtCreation});

    if (design.picture == Picture::WindowBackground)
        m.picture = loadPicture(instance, VC_RES_WINDOW_GIF, design.backColor, m.pictureSize);
    if (design.icon == Picture::AppIcon) {
        m.iconBig = loadIcon(instance, VC_RES_APP_ICON, ::GetSystemMetrics(SM_CXICON));
        m.iconSmall = loadIcon(instance, VC_RES_APP_ICON, ::GetSystemMetrics(SM_CXSMICON));
    }
}

Win32FormHost::~Win32FormHost() {
    impl_->tearingDown = true;
    impl_->tips.reset();
    impl_->window.reset();
    impl_->commonControls = SystemLibrary();
    if (impl_->classRegistered)
        ::UnregisterClassW(kWindowClass, impl_->instance);
}

bool Win32FormHost::create(FormEvents& events) {
    Impl& m = *impl_;
    m.events = &events;
    if (m.window)
        return true;
    return m.registerClass() && m.createWindow();
}

int Win32FormHost::run(FormEvents& events, int showCommand) {
    if (!create(events))
        return 1;
    events.Form_Load();
    HWND hwnd = impl_->window.get();
    ::ShowWindow(hwnd, showCommand);
    ::UpdateWindow(hwnd);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

HWND Win32FormHost::window() const {
    return impl_->window.get();
}

RECT Win32FormHost::controlRect(ControlId control) const {
    const ControlState* c = impl_->find(control);
    return c ? c->box : RECT{};
}

void Win32FormHost::setCaption(ControlId control, const std::u16string& text) {
    ControlState* c = impl_->find(control);
    if (!c || c->caption == text)
        return;
    impl_->invalidate(c->box);
    c->caption = text;
    if (c->design->autoSize) {
        impl_->fitToCaption(*c);
        impl_->invalidate(c->box);
        if (c->hasTool)
            impl_->syncTool(*c);
    }
    impl_->announce(control);
}

std::u16string Win32FormHost::caption(ControlId control) const {
    const ControlState* c = impl_->find(control);
    return c ? c->caption : std::u16string{};
}

void Win32FormHost::setToolTip(ControlId control, const std::u16string& text) {
    ControlState* c = impl_->find(control);
    if (!c || c->toolTip == text)
        return;
    c->toolTip = text;
    impl_->syncTool(*c);
    impl_->announce(control);
}

std::u16string Win32FormHost::toolTip(ControlId control) const {
    const ControlState* c = impl_->find(control);
    return c ? c->toolTip : std::u16string{};
}

void Win32FormHost::setForeColor(ControlId control, Color color) {
    ControlState* c = impl_->find(control);
    if (!c || c->foreColor == color)
        return;
    c->foreColor = color;
    impl_->invalidate(c->box);
}

Color Win32FormHost::foreColor(ControlId control) const {
    const ControlState* c = impl_->find(control);
    if (!c)
        return 0;
    return c->foreColor ? *c->foreColor : static_cast<Color>(::GetSysColor(COLOR_BTNTEXT));
}

void Win32FormHost::setEnabled(ControlId control, bool enabled) {
    ControlState* c = impl_->find(control);
    if (!c || c->enabled == enabled)
        return;
    c->enabled = enabled;
    impl_->invalidate(c->box);
    impl_->announce(control);
}

bool Win32FormHost::enabled(ControlId control) const {
    const ControlState* c = impl_->find(control);
    return c && c->enabled;
}

void Win32FormHost::postClick(ControlId control) {
    if (impl_->window)
        ::PostMessageW(impl_->window.get(), kPostedClick, static_cast<WPARAM>(control), 0);
}

bool Win32FormHost::acceptsInput() const {
    // A modal box disables the window that owns it.
    return impl_->window && ::IsWindowEnabled(impl_->window.get());
}

void Win32FormHost::setTimerEnabled(TimerId timer, bool on) {
    TimerState* t = impl_->findTimer(timer);
    // Switching on a running timer keeps its period: SetTimer again would restart it.
    if (!t || t->on == on)
        return;
    t->on = on;
    if (on)
        impl_->startTimer(*t);
    else if (impl_->window)
        ::KillTimer(impl_->window.get(), static_cast<UINT_PTR>(timer));
}

bool Win32FormHost::timerEnabled(TimerId timer) const {
    const TimerState* t = const_cast<Impl&>(*impl_).findTimer(timer);
    return t && t->on;
}

void Win32FormHost::messageBox(const std::u16string& text,
                               const std::optional<std::u16string>& title) {
    const std::wstring body = toWide(text);
    const std::wstring caption = toWide(title ? *title : impl_->design.windowText);
    ::MessageBoxW(impl_->window.get(), body.c_str(), caption.c_str(), MB_OK);
}

void Win32FormHost::doEvents() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message comes only once the window is gone; a handler waiting in here
        // would have nothing left to wait for, so the process ends with its window.
        if (msg.message == WM_QUIT)
            ::ExitProcess(static_cast<UINT>(msg.wParam));
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void Win32FormHost::waitForEvents() {
    // MWMO_INPUTAVAILABLE: wake for messages already queued too, not only for new ones, or a
    // click queued behind the one being handled would wait for the next timer tick.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    doEvents();
}

void Win32FormHost::sleep(int milliseconds) {
    ::Sleep(static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0));
}

void Win32FormHost::endProcess() {
    ::ExitProcess(0);
}

void Win32FormHost::hideFromTaskbar() {
    HWND hwnd = impl_->window.get();
    if (!hwnd)
        return;
    const LONG_PTR ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    const LONG_PTR wanted = (ex | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW);
    if (wanted != ex)
        ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, wanted);
}

std::u16string Win32FormHost::executableFolder() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    return folderOfPath(fromWide(path));
}

float Win32FormHost::twipsPerPixelX() const {
    return impl_->metrics.twipsPerPixel();
}

float Win32FormHost::twipsPerPixelY() const {
    return impl_->metrics.twipsPerPixel();
}

float Win32FormHost::windowWidthTwips() const {
    RECT r{0, 0, impl_->metrics.clientWidth(), 0};
    if (impl_->window)
        ::GetWindowRect(impl_->window.get(), &r);
    return impl_->metrics.twips(static_cast<float>(r.right - r.left));
}

float Win32FormHost::windowHeightTwips() const {
    RECT r{0, 0, 0, impl_->metrics.clientHeight()};
    if (impl_->window)
        ::GetWindowRect(impl_->window.get(), &r);
    return impl_->metrics.twips(static_cast<float>(r.bottom - r.top));
}

std::optional<WindowHandle> Win32FormHost::windowHandle() const {
    if (!impl_->window)
        return std::nullopt;
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(impl_->window.get()));
}

std::u16string folderOfPath(const std::u16string& path) {
    const auto slash = path.rfind(u'\\');
    if (slash == std::u16string::npos)
        return {};
    std::u16string folder = path.substr(0, slash);
    // "C:\vctool.exe" lives in "C:\", not in the drive-relative "C:".
    if (!folder.empty() && folder.back() == u':')
        folder.push_back(u'\\');
    return folder;
}

} // namespace vc::win32
