// The window's class, creation and procedure: each message handed to the file of its concern.
#include "platform/win32/Win32FormWindow.h"

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Painting.h"
#include "platform/win32/Win32Resources.h"

#include <string>

namespace vc::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"VCToolForm";
// WM_GETDPISCALEDSIZE (Windows 10 1703 and later), which the Windows 7 headers leave out.
constexpr UINT kWmGetDpiScaledSize = 0x02E4;

} // namespace

FormWindow::FormWindow(const FormDesign& design, HINSTANCE instance, FormHost& host)
    : form(design, instance), accessible(design, host), mouse(form) {
    // The window starts at the system's DPI; one for both axes, as Windows has it.
    form.systemDpi = systemDpi();
    layOut(form.systemDpi);
    if (design.picture == Picture::WindowBackground)
        face = loadFace(instance, VC_RES_WINDOW_GIF, design.backColor);
    if (design.icon == Picture::AppIcon) {
        iconBig = loadIcon(instance, VC_RES_APP_ICON, ::GetSystemMetrics(SM_CXICON));
        iconSmall = loadIcon(instance, VC_RES_APP_ICON, ::GetSystemMetrics(SM_CXSMICON));
    }
}

FormWindow::~FormWindow() {
    tearingDown_ = true;
    tooltips.destroy();
    window.reset();
    tooltips = Tooltips();
    if (classRegistered_)
        ::UnregisterClassW(kWindowClass, form.instance);
}

void FormWindow::layOut(int dpi) {
    win32::layOut(form, look, dpi);
    for (auto& c : form.controls)
        if (c.hasTool)
            tooltips.sync(window.get(), c);
}

void FormWindow::invalidate(const RECT& box) {
    if (!window)
        return;
    RECT r = box;
    // The disabled look draws its light copy one pixel down and right.
    r.right += 1;
    r.bottom += 1;
    ::InvalidateRect(window.get(), &r, FALSE);
}

void FormWindow::announce(ControlId control) {
    if (reader && window)
        reader->announce(control);
}

void FormWindow::startTimer(const TimerState& t) {
    if (window && t.design->intervalMs > 0)
        ::SetTimer(window.get(), static_cast<UINT_PTR>(t.design->id),
                   static_cast<UINT>(t.design->intervalMs), nullptr);
}

void FormWindow::dpiChanged(int dpi, const RECT* suggested) {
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

bool FormWindow::create() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &FormWindow::windowProc;
    wc.hInstance = form.instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    classRegistered_ = true;

    int width = form.metrics.clientWidth();
    int height = form.metrics.clientHeight();
    const std::wstring title = toWide(form.design.windowText);
    // Created as an overlapped window for the system's default placement (a popup would land at
    // 0,0), then made a borderless popup before anyone sees it.
    HWND hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, title.c_str(), WS_OVERLAPPED,
                                  CW_USEDEFAULT, CW_USEDEFAULT, width, height, nullptr, nullptr,
                                  form.instance, this);
    if (!hwnd)
        return false;
    // WM_NCCREATE has set the back pointer; own the window from here on.
    window.reset(hwnd);
    reader = std::make_unique<Win32Accessible>(hwnd, accessible,
                                               [this](ControlId id) { return form.boxOf(id); });
    ::SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP));
    // Per-monitor aware: the monitor it opens on may have another DPI than the system's.
    if (const int dpi = dpiOfWindow(hwnd); dpi > 0 && dpi != form.metrics.dpi()) {
        layOut(dpi);
        width = form.metrics.clientWidth();
        height = form.metrics.clientHeight();
    }
    ::SetWindowPos(hwnd, nullptr, 0, 0, width, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (iconBig)
        ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(iconBig.get()));
    if (iconSmall)
        ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(iconSmall.get()));
    for (const auto& t : form.timers)
        if (t.on)
            startTimer(t);
    return true;
}

LRESULT FormWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PaintScope scope(window.get());
        RECT client{};
        ::GetClientRect(window.get(), &client);
        paintForm(scope.dc(), scope.dirty(), client, form, face, look);
        return 0;
    }
    case WM_PRINTCLIENT: {
        // What the window shows, drawn into a DC of the caller's (tests, magnifiers).
        RECT client{};
        ::GetClientRect(window.get(), &client);
        paintForm(reinterpret_cast<HDC>(wParam), client, client, form, face, look);
        return 0;
    }
    case WM_MOUSEMOVE:
        tooltips.mouseMoved(window.get(), form.instance, form.controls, message, wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
        mouse.down(window.get(), events, 1, wParam, p);
        return 0;
    case WM_RBUTTONDOWN:
        mouse.down(window.get(), events, 2, wParam, p);
        return 0;
    case WM_MBUTTONDOWN:
        mouse.down(window.get(), events, 4, wParam, p);
        return 0;
    case WM_LBUTTONUP:
        mouse.up(window.get(), events, p);
        return 0;
    case WM_CAPTURECHANGED:
        mouse.cancel();
        return 0;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == window.get() && LOWORD(lParam) == HTCLIENT &&
            mouse.setCursor(window.get(), look.pointer.get()))
            return TRUE;
        break;
    case WM_ENABLE:
        // A modal box disables the window while it is open: readers hear that every element
        // stopped taking presses, and again when the box has gone.
        if (reader)
            reader->announceAll();
        return 0;
    case WM_TIMER: {
        // A message box's loop delivers WM_TIMER as well; a tick that comes while its own
        // handler still runs is dropped, so that a handler never runs inside itself.
        TimerState* t = form.findTimer(static_cast<TimerId>(wParam));
        if (t && t->on && !t->ticking && events) {
            t->ticking = true;
            events->Timer(t->design->id);
            t->ticking = false;
        }
        return 0;
    }
    case kPostedClick: {
        // As a mouse click: to an enabled label of a window that no modal box has disabled.
        const ControlState* c = form.find(static_cast<ControlId>(wParam));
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
        const FormMetrics coming = metricsAt(form.design, dpi);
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
        if (!tearingDown_)
            ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window.get(), message, wParam, lParam);
}

LRESULT CALLBACK FormWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // Destroyed from outside (Alt+F4, logoff): forget the dead handles rather than destroy
        // them again later. The tooltip window is owned, so it went first.
        if (self && self->window.get() == hwnd) {
            self->tooltips.forget();
            static_cast<void>(self->window.release());
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }
    if (!self || self->window.get() != hwnd)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

} // namespace vc::win32
