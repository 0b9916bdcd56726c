// The FormHost port on Win32: the controls' captions, tooltips, colours and enabled flags, the
// timers, message boxes and waits, over the window of Win32FormWindow.
#include "platform/win32/Win32FormHost.h"

#include "platform/win32/WideText.h"
#include "platform/win32/Win32FormWindow.h"
#include "platform/win32/Win32Painting.h"

#include <cstdint>

namespace vc::win32 {

// All window state lives in the FormWindow, made here with this host so that its accessible model
// reads captions and flags back through the methods below. No window exists until create().
Win32FormHost::Win32FormHost(const FormDesign& design, HINSTANCE instance)
    : impl_(std::make_unique<FormWindow>(design, instance, *this)) {}

Win32FormHost::~Win32FormHost() = default;

bool Win32FormHost::create(FormEvents& events) {
    // A second call keeps the existing window and only replaces the events target.
    impl_->events = &events;
    return impl_->window || impl_->create();
}

int Win32FormHost::run(FormEvents& events, int showCommand) {
    if (!create(events))
        return 1;
    // Form_Load runs while the window is still hidden, so the changes it makes are in place before
    // the first paint.
    events.Form_Load();
    HWND hwnd = impl_->window.get();
    ::ShowWindow(hwnd, showCommand);
    ::UpdateWindow(hwnd);
    MSG msg;
    // GetMessageW returns 0 once the WM_QUIT posted by WM_DESTROY arrives. That message's wParam
    // is the exit code returned below.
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
    const ControlState* c = impl_->form.find(control);
    // An unknown control gives an empty rectangle.
    return c ? c->box : RECT{};
}

void Win32FormHost::setCaption(ControlId control, const std::u16string& text) {
    ControlState* c = impl_->form.find(control);
    // Unchanged text does nothing, so repeated sets cause no repaint and no announcement.
    if (!c || c->caption == text)
        return;
    // The old box is invalidated before the caption changes, because auto-size may move or shrink
    // the box and the area it covered must still be repainted.
    impl_->invalidate(c->box);
    c->caption = text;
    if (c->design->autoSize) {
        fitToCaption(*c);
        impl_->invalidate(c->box);
        // An existing tool is synced to the refitted box.
        if (c->hasTool)
            impl_->tooltips.sync(impl_->window.get(), *c);
    }
    impl_->announce(control);
}

std::u16string Win32FormHost::caption(ControlId control) const {
    const ControlState* c = impl_->form.find(control);
    return c ? c->caption : std::u16string{};
}

void Win32FormHost::setToolTip(ControlId control, const std::u16string& text) {
    ControlState* c = impl_->form.find(control);
    if (!c || c->toolTip == text)
        return;
    c->toolTip = text;
    // sync reads the new text from the control state, so toolTip is written first.
    impl_->tooltips.sync(impl_->window.get(), *c);
    impl_->announce(control);
}

std::u16string Win32FormHost::toolTip(ControlId control) const {
    const ControlState* c = impl_->form.find(control);
    return c ? c->toolTip : std::u16string{};
}

void Win32FormHost::setForeColor(ControlId control, Color color) {
    ControlState* c = impl_->form.find(control);
    // foreColor is optional: unset compares unequal to any colour, so the first explicit set is
    // always stored, even when it matches the system colour.
    if (!c || c->foreColor == color)
        return;
    c->foreColor = color;
    impl_->invalidate(c->box);
}

Color Win32FormHost::foreColor(ControlId control) const {
    const ControlState* c = impl_->form.find(control);
    if (!c)
        return 0;
    // An unset colour falls back to COLOR_BTNTEXT, read on each call so it follows system changes.
    // An unknown control gives 0.
    return c->foreColor ? *c->foreColor : static_cast<Color>(::GetSysColor(COLOR_BTNTEXT));
}

void Win32FormHost::setEnabled(ControlId control, bool enabled) {
    ControlState* c = impl_->form.find(control);
    if (!c || c->enabled == enabled)
        return;
    c->enabled = enabled;
    // Only the box is repainted, since the enabled flag changes the look and not the layout.
    impl_->invalidate(c->box);
    impl_->announce(control);
}

bool Win32FormHost::enabled(ControlId control) const {
    const ControlState* c = impl_->form.find(control);
    return c && c->enabled;
}

void Win32FormHost::postClick(ControlId control) {
    // The click is posted rather than run now, so it runs from the message loop after the current
    // handler returns. There it is dropped if the control is disabled by then.
    if (impl_->window)
        ::PostMessageW(impl_->window.get(), kPostedClick, static_cast<WPARAM>(control), 0);
}

bool Win32FormHost::acceptsInput() const {
    // A modal box disables the window that owns it.
    return impl_->window && ::IsWindowEnabled(impl_->window.get());
}

void Win32FormHost::setTimerEnabled(TimerId timer, bool on) {
    TimerState* t = impl_->form.findTimer(timer);
    // Switching on a running timer keeps its period: SetTimer again would restart it.
    if (!t || t->on == on)
        return;
    // The flag is recorded even without a window, so create() later starts every timer that is on.
    t->on = on;
    if (on)
        impl_->startTimer(*t);
    else if (impl_->window)
        ::KillTimer(impl_->window.get(), static_cast<UINT_PTR>(timer));
}

bool Win32FormHost::timerEnabled(TimerId timer) const {
    const TimerState* t = impl_->form.findTimer(timer);
    return t && t->on;
}

void Win32FormHost::messageBox(const std::u16string& text,
                               const std::optional<std::u16string>& title) {
    const std::wstring body = toWide(text);
    // Without a title, the box uses the design's window text, the same text the window was created
    // with.
    const std::wstring caption = toWide(title ? *title : impl_->form.design.windowText);
    ::MessageBoxW(impl_->window.get(), body.c_str(), caption.c_str(), MB_OK);
}

void Win32FormHost::doEvents() {
    MSG msg;
    // Drains every queued message without blocking, then returns.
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
    // The wait returns at once when input is already queued, and doEvents then handles all of it.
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
    // WS_EX_TOOLWINDOW without WS_EX_APPWINDOW keeps the window off the taskbar. The style is
    // written only when it differs.
    const LONG_PTR wanted = (ex | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW);
    if (wanted != ex)
        ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, wanted);
}

std::u16string Win32FormHost::executableFolder() const {
    // The buffer starts at MAX_PATH characters and doubles until the whole path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // GetModuleFileNameW truncates and returns the full buffer size when the buffer is too
        // small, so only a shorter length proves the path is complete. For example, a result of
        // 260 in a 260 buffer doubles the buffer to 520 and tries again.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        // Once the buffer reaches 32768 characters and still fills, the folder is given up as
        // empty.
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    return folderOfPath(fromWide(path));
}

float Win32FormHost::twipsPerPixelX() const {
    // The layout keeps one DPI for both axes, so X and Y give the same figure.
    return impl_->form.metrics.twipsPerPixel();
}

float Win32FormHost::twipsPerPixelY() const {
    return impl_->form.metrics.twipsPerPixel();
}

float Win32FormHost::windowWidthTwips() const {
    // Without a window, the layout's client width is used; with one, the outer rectangle from
    // GetWindowRect replaces it.
    RECT r{0, 0, impl_->form.metrics.clientWidth(), 0};
    if (impl_->window)
        ::GetWindowRect(impl_->window.get(), &r);
    return impl_->form.metrics.twips(static_cast<float>(r.right - r.left));
}

float Win32FormHost::windowHeightTwips() const {
    RECT r{0, 0, 0, impl_->form.metrics.clientHeight()};
    if (impl_->window)
        ::GetWindowRect(impl_->window.get(), &r);
    return impl_->form.metrics.twips(static_cast<float>(r.bottom - r.top));
}

std::optional<WindowHandle> Win32FormHost::windowHandle() const {
    if (!impl_->window)
        return std::nullopt;
    // The HWND's bits are carried as an integer, so the port holds no Win32 type.
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(impl_->window.get()));
}

std::u16string folderOfPath(const std::u16string& path) {
    // Only '\' counts as a separator, so a path with '/' alone gives an empty folder.
    const auto slash = path.rfind(u'\\');
    if (slash == std::u16string::npos)
        return {};
    // The last '\' is dropped. For example, "C:\Tools\vctool.exe" gives "C:\Tools".
    std::u16string folder = path.substr(0, slash);
    // "C:\vctool.exe" lives in "C:\", not in the drive-relative "C:".
    if (!folder.empty() && folder.back() == u':')
        folder.push_back(u'\\');
    return folder;
}

} // namespace vc::win32
