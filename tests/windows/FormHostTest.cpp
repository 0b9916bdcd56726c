// The Win32 forms toolkit on a real (hidden) window: what a click is, the mouse-down event,
// auto-size, tooltips, pointer, timers, what the window draws, laying itself out again at another
// DPI, and the window manager's region ownership. Runs on Windows or under Wine with a display.
#include "platform/win32/WicPicture.h"
#include "platform/win32/Win32CodePage.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32FormHost.h"
#include "platform/win32/Win32Resources.h"
#include "platform/win32/Win32ServiceApi.h"
#include "platform/win32/Win32SettingsStore.h"
#include "platform/win32/Win32WindowManager.h"
#include "tests/support/PictureChecks.h"
#include "tests/windows/RecordingEvents.h"
#include "window/frmVctool.h"
#include "window/frmVctoolDesign.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vc;
using vc::win32::Win32FormHost;
using vc::win32::test::MouseDownEvent;
using Recorder = vc::win32::test::RecordingEvents;

// Integer midpoint of a box. For example, left 10 and right 21 give x 15.
POINT centreOf(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The close mark's bottom row, which the title's box overlaps.
POINT bottomRowOf(const RECT& r) {
    // RECT bottoms are exclusive, so bottom - 1 is the last row still inside the box.
    return POINT{(r.left + r.right) / 2, r.bottom - 1};
}

class FormHostTest : public ::testing::Test {
protected:
    // The host is built from the form's design, and create attaches the recorder that gets each
    // click, mouse-down, tick and DPI change.
    void SetUp() override { ASSERT_TRUE(host.create(events)); }

    HWND hwnd() const { return host.window(); }
    // A control's box in client pixels, so the centre is also where the tests press.
    POINT at(ControlId control) const { return centreOf(host.controlRect(control)); }
    // MAKELPARAM puts x in the low word and y in the high word. SendMessageW returns only after
    // the window has handled the message, so results can be checked at once.
    void send(UINT message, WPARAM keys, POINT p) {
        ::SendMessageW(hwnd(), message, keys, MAKELPARAM(p.x, p.y));
    }
    // An up message of 0 sends the press alone. The release goes with no key flags, as no button
    // is held after it.
    void press(UINT down, UINT up, WPARAM keys, POINT from, POINT to) {
        send(down, keys, from);
        if (up)
            send(up, 0, to);
    }

    // Pumps messages until done() holds or the time is up.
    bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
        // The 64-bit tick count doesn't wrap, so the deadline stays comparable for the whole wait.
        const ULONGLONG end = ::GetTickCount64() + timeoutMs;
        while (!done()) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= end)
                return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now),
                                        QS_ALLINPUT);
            // MsgWaitForMultipleObjects with no handles sleeps until input arrives or the
            // remaining time runs out. doEvents then dispatches whatever came.
            host.doEvents();
        }
        return true;
    }

    Recorder events;
    // The same module handle gives the window its class and the tool's resources.
    Win32FormHost host{frmVctoolDesign(), ::GetModuleHandleW(nullptr)};
};

// --- Clicks and mouse-down -------------------------------------------------------------------

TEST_F(FormHostTest, AClickIsAPressAndAReleaseOnTheSameEnabledLabel) {
    const POINT outside{5, 150}; // the picture, no control
    const POINT closeBottom = bottomRowOf(host.controlRect(lblClose));
    // between runs after the press and before the release, to disturb the hold. clicks is the
    // exact list the recorder must hold afterwards.
    struct Case {
        const char* what;
        POINT pressAt;
        POINT releaseAt;
        std::function<void()> between;
        std::vector<ControlId> clicks;
    };
    // A click is reported only when the press and the release fall on the same label, that label
    // is enabled and has a handler, and the hold wasn't broken. Every other case expects an empty
    // list.
    const std::vector<Case> cases = {
        {"press and release on Start", at(lblStart), at(lblStart), {}, {lblStart}},
        {"release on the label's last pixel",
         at(lblStop),
         POINT{host.controlRect(lblStop).right - 1, host.controlRect(lblStop).bottom - 1},
         {},
         {lblStop}},
        {"the close mark", at(lblClose), at(lblClose), {}, {lblClose}},
        {"the close mark's bottom row, under the title", closeBottom, closeBottom, {}, {lblClose}},
        {"released on another label", at(lblStart), at(lblStop), {}, {}},
        {"released outside", at(lblStart), outside, {}, {}},
        {"disabled while held",
         at(lblRestart),
         at(lblRestart),
         [&] { host.setEnabled(lblRestart, false); },
         {}},
        {"capture taken away while held",
         at(lblStart),
         at(lblStart),
         [] { ::ReleaseCapture(); },
         {}},
        {"a label with no click handler", at(lblts), at(lblts), {}, {}},
    };
    for (const auto& c : cases) {
        events.clicks.clear();
        // The "disabled while held" case leaves Restart disabled, so every case starts with the
        // three commands enabled again.
        for (ControlId id : {lblStart, lblStop, lblRestart})
            host.setEnabled(id, true);
        send(WM_LBUTTONDOWN, MK_LBUTTON, c.pressAt);
        if (c.between)
            c.between();
        send(WM_LBUTTONUP, 0, c.releaseAt);
        EXPECT_EQ(events.clicks, c.clicks) << c.what;
        // Whether or not a click fired, the window must not keep the mouse capture after the
        // release.
        EXPECT_NE(::GetCapture(), hwnd()) << c.what << ": the capture is given back";
    }
}

// A disabled label gets neither a click nor a mouse-down. Right and middle buttons on an enabled
// label give no click either.
TEST_F(FormHostTest, ADisabledLabelTakesNoClickAndOtherButtonsClickNothing) {
    host.setEnabled(lblStop, false);
    press(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, at(lblStop), at(lblStop));
    press(WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, at(lblStart), at(lblStart));
    press(WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON, at(lblStart), at(lblStart));
    EXPECT_TRUE(events.clicks.empty());
    EXPECT_TRUE(events.mouseDowns.empty());
}

// Buttons are reported as bits: 1 left, 2 right, 4 middle. Shift is a bit set, 1 for Shift and 2
// for Control, so Shift with Control gives 3. Positions are in twips from the strip's corner: 10
// px at 15 twips per pixel is 150.
TEST_F(FormHostTest, TheTopStripReportsEveryButtonWithShiftStateAndTwipsPosition) {
    const RECT strip = host.controlRect(imgTop);
    const POINT p{strip.left + 10, strip.top + 5};
    // An up message of 0: only the press is sent, since a mouse-down alone is being tested.
    press(WM_LBUTTONDOWN, 0, MK_LBUTTON, p, p);
    press(WM_RBUTTONDOWN, 0, MK_RBUTTON | MK_SHIFT, p, p);
    press(WM_MBUTTONDOWN, 0, MK_MBUTTON | MK_SHIFT | MK_CONTROL, p, p);
    ASSERT_EQ(events.mouseDowns.size(), 3u);
    const int buttons[] = {1, 2, 4};
    const int shifts[] = {0, 1, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& e = events.mouseDowns[i];
        EXPECT_EQ(e.control, imgTop);
        EXPECT_EQ(e.button, buttons[i]);
        EXPECT_EQ(e.shift, shifts[i]);
        EXPECT_FLOAT_EQ(e.x, 10 * host.twipsPerPixelX());
        EXPECT_FLOAT_EQ(e.y, 5 * host.twipsPerPixelY());
    }
    EXPECT_TRUE(events.clicks.empty());
    // Just below the strip is the picture: nothing.
    press(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, POINT{p.x, strip.bottom},
          POINT{p.x, strip.bottom});
    EXPECT_EQ(events.mouseDowns.size(), 3u);
}

// --- Labels ------------------------------------------------------------------------------------

TEST_F(FormHostTest, AutoSizeFitsTheHeadingToItsCaptionAndOtherLabelsKeepTheirBoxes) {
    // The auto-size heading keeps its designed left and top edges, while its right edge follows
    // the caption: it grows for a long caption and shrinks, though not to zero width, for one
    // letter.
    const RECT designed = host.controlRect(Label2);
    host.setCaption(Label2, u"Service Status and a good deal more");
    const RECT wide = host.controlRect(Label2);
    EXPECT_EQ(wide.left, designed.left);
    EXPECT_EQ(wide.top, designed.top);
    EXPECT_GT(wide.right, designed.right);
    host.setCaption(Label2, u"S");
    const RECT narrow = host.controlRect(Label2);
    EXPECT_EQ(narrow.left, designed.left);
    EXPECT_LT(narrow.right, designed.right);
    EXPECT_GT(narrow.right, narrow.left);

    // The title doesn't auto-size. It keeps its box even when its caption cannot fit, and it still
    // returns the whole caption text.
    const RECT title = host.controlRect(lblts);
    host.setCaption(lblts, u"A title far too long to fit on the two lines its box has room for");
    const RECT after = host.controlRect(lblts);
    EXPECT_TRUE(::EqualRect(&title, &after));
    EXPECT_EQ(host.caption(lblts),
              u"A title far too long to fit on the two lines its box has room for");
}

// Walks the thread's top-level windows and returns the tooltip window owned by owner, or nullptr.
// Returning FALSE from the callback stops the walk at the first match.
HWND toolTipsOf(HWND owner) {
    struct Search {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            // 64 characters is plenty for the tooltip class name. A longer class name would be
            // truncated and so would not match.
            wchar_t name[64] = {};
            ::GetClassNameW(w, name, 64);
            if (std::wstring(name) == TOOLTIPS_CLASSW && ::GetWindow(w, GW_OWNER) == s->owner) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A tool is looked up by its owner window and by the control id as its uId. TTM_GETTEXTW takes the
// buffer's size in characters in wParam, and the zero-filled buffer gives an empty string when the
// tool doesn't exist.
std::wstring tipText(HWND tips, HWND owner, ControlId control) {
    wchar_t text[256] = {};
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = owner;
    info.uId = static_cast<UINT_PTR>(control);
    info.lpszText = text;
    ::SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    return text;
}

// A poll that finds nothing changed sets every label to what it shows: nothing is repainted.
TEST_F(FormHostTest, SettingWhatALabelShowsAgainInvalidatesNothing) {
    // Shown and painted: a hidden window gathers no region to repaint.
    ::ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd());
    ::ValidateRect(hwnd(), nullptr);
    // Each property is set back to its current value. The host must notice that nothing changed
    // and invalidate nothing.
    for (const ControlId id : {lblStatus, lblStart, lblStop, lblRestart}) {
        host.setCaption(id, host.caption(id));
        host.setToolTip(id, host.toolTip(id));
        host.setForeColor(id, host.foreColor(id));
        host.setEnabled(id, host.enabled(id));
    }
    // GetUpdateRect returns false when no part of the window waits to be repainted.
    RECT dirty{};
    EXPECT_FALSE(::GetUpdateRect(hwnd(), &dirty, FALSE))
        << "invalidated " << dirty.left << "," << dirty.top << " to " << dirty.right << ","
        << dirty.bottom;
    // A real change must invalidate, which shows that the check above could have seen an
    // invalidation.
    host.setCaption(lblStatus, u"Running");
    EXPECT_TRUE(::GetUpdateRect(hwnd(), &dirty, FALSE)) << "a new caption is drawn";
}

TEST_F(FormHostTest, EachLabelWithATooltipIsOneToolOverItsBox) {
    // The text is kept and used once the tooltips are created later.
    host.setToolTip(lblRestart, u"Relancer Service"); // before the tooltips exist
    // They come with the mouse: an idle window that nobody points at does without comctl32.
    EXPECT_EQ(toolTipsOf(hwnd()), nullptr);
    // A mouse move over the picture, where there is no control, is enough to create the tooltips.
    send(WM_MOUSEMOVE, 0, POINT{5, 150});
    HWND tips = toolTipsOf(hwnd());
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tipText(tips, hwnd(), lblRestart), L"Relancer Service");
    // lblClose and the three commands.
    EXPECT_EQ(::SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 4);
    EXPECT_EQ(tipText(tips, hwnd(), lblClose), L"Close");
    EXPECT_EQ(tipText(tips, hwnd(), lblStop), L"Stop Service");

    host.setToolTip(lblStop, u"Arr\u00EAter Service");
    EXPECT_EQ(tipText(tips, hwnd(), lblStop), L"Arr\u00EAter Service");
    EXPECT_EQ(host.toolTip(lblStop), u"Arr\u00EAter Service");
    // Clearing a label's text removes its tool, and giving the title one adds a tool.
    host.setToolTip(lblStart, u"");
    EXPECT_EQ(::SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 3);
    host.setToolTip(lblts, u"Title");
    EXPECT_EQ(::SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 4);

    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = hwnd();
    info.uId = lblRestart;
    // A tool's rectangle must equal its label's box in client pixels.
    ASSERT_TRUE(::SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
    const RECT box = host.controlRect(lblRestart);
    EXPECT_TRUE(::EqualRect(&info.rect, &box));
}

TEST_F(FormHostTest, ThePointerPictureShowsOverEnabledCommandLabelsOnly) {
    ::ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
    // The arrow is the baseline. It is set again before each case, so a pointer left by the
    // previous case cannot make this one pass.
    HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    host.setEnabled(lblStop, false);
    struct Case {
        const char* what;
        POINT at;
        bool custom;
    };
    for (const Case c : {Case{"Start", at(lblStart), true}, Case{"close", at(lblClose), true},
                         Case{"close, bottom row", bottomRowOf(host.controlRect(lblClose)), true},
                         Case{"disabled Stop", at(lblStop), false}, Case{"title", at(lblts), false},
                         Case{"logo", at(Image1), false}}) {
        POINT p = c.at;
        ::ClientToScreen(hwnd(), &p);
        // WM_SETCURSOR carries only the hit-test code and the mouse message, not a position, so
        // the real pointer is moved onto the point first.
        ASSERT_TRUE(::SetCursorPos(p.x, p.y));
        ::SetCursor(arrow);
        ::SendMessageW(hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd()),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // The host changed the pointer exactly when the case expects the custom one.
        EXPECT_EQ(::GetCursor() != arrow, c.custom) << c.what;
    }
}

// --- Timers and events -------------------------------------------------------------------------

TEST_F(FormHostTest, TimersTickOnlyWhileOnAndDoEventsRunsWhatIsPending) {
    // tmrcheck runs from the design, so a real tick arrives within the 5 s wait. Tmr_error starts
    // off.
    EXPECT_TRUE(host.timerEnabled(tmrcheck)); // on by design
    EXPECT_FALSE(host.timerEnabled(Tmr_error));
    ASSERT_TRUE(pumpUntil([&] { return !events.ticks.empty(); }, 5000));
    EXPECT_EQ(events.ticks.front(), tmrcheck);

    // A tick that reaches the window for a timer that is off is not delivered.
    host.setTimerEnabled(tmrcheck, false);
    // Both posted ticks are consumed by doEvents, and neither reaches the recorder because both
    // timers are now off.
    events.ticks.clear();
    ::PostMessageW(hwnd(), WM_TIMER, Tmr_error, 0);
    ::PostMessageW(hwnd(), WM_TIMER, tmrcheck, 0);
    host.doEvents();
    EXPECT_TRUE(events.ticks.empty());

    host.setTimerEnabled(Tmr_error, true);
    // Turning a timer on a second time leaves it on and doesn't stop it.
    host.setTimerEnabled(Tmr_error, true); // already on: keeps running, stays on
    EXPECT_TRUE(host.timerEnabled(Tmr_error));
    ::PostMessageW(hwnd(), WM_TIMER, Tmr_error, 0);
    host.doEvents();
    EXPECT_EQ(events.ticks, std::vector<TimerId>{Tmr_error});
    // PM_NOREMOVE only looks. No tick of the stopped tmrcheck may be waiting in the queue for this
    // window.
    MSG left;
    EXPECT_FALSE(::PeekMessageW(&left, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE) &&
                 left.hwnd == hwnd() && left.wParam == tmrcheck);
}

// The handler posts another Tmr_error tick and a tmrcheck tick, then pumps messages. The nested
// Tmr_error must be dropped while tmrcheck is still delivered. depth makes only the outer call
// nest.
TEST_F(FormHostTest, ATickDuringItsOwnHandlerIsDroppedAndOtherTimersStillTick) {
    // The watchdog's handler waits in a message box, whose loop delivers WM_TIMER too.
    host.setTimerEnabled(tmrcheck, true);
    host.setTimerEnabled(Tmr_error, true);
    int depth = 0;
    events.onTick = [&](TimerId id) {
        if (id != Tmr_error || depth > 0)
            return;
        ++depth;
        ::PostMessageW(hwnd(), WM_TIMER, Tmr_error, 0);
        ::PostMessageW(hwnd(), WM_TIMER, tmrcheck, 0);
        host.doEvents();
        --depth;
    };
    ::PostMessageW(hwnd(), WM_TIMER, Tmr_error, 0);
    host.doEvents();
    // Only the outer tick is counted, so the nested one was dropped.
    EXPECT_EQ(std::count(events.ticks.begin(), events.ticks.end(), Tmr_error), 1);
    // At least once rather than exactly once, since the real tmrcheck timer may also tick during
    // the pump.
    EXPECT_GE(std::count(events.ticks.begin(), events.ticks.end(), tmrcheck), 1);

    // Once the handler has returned, the timer ticks again.
    events.ticks.clear();
    ::PostMessageW(hwnd(), WM_TIMER, Tmr_error, 0);
    // Once the handler has returned, a new tick is delivered, so ticks are dropped only while the
    // handler runs.
    host.doEvents();
    EXPECT_EQ(std::count(events.ticks.begin(), events.ticks.end(), Tmr_error), 1);
}

// --- Geometry ----------------------------------------------------------------------------------

TEST_F(FormHostTest, TheWindowIsABorderlessToolWindowOfTheDesignedSize) {
    const LONG_PTR style = ::GetWindowLongPtrW(hwnd(), GWL_STYLE);
    const LONG_PTR ex = ::GetWindowLongPtrW(hwnd(), GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER));
    EXPECT_FALSE(style & WS_VISIBLE) << "hidden until the load event has run";
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);

    // DPI is recovered from twips per pixel. At 15 twips per pixel, 1440 / 15 gives 96.
    const int dpi = static_cast<int>(std::lround(1440.0f / host.twipsPerPixelX()));
    RECT client{};
    ::GetClientRect(hwnd(), &client);
    // The design is 3735 by 4515 twips. MulDiv rounds, so at 96 DPI 3735 * 96 / 1440 is exactly
    // 249, and 4515 gives 301.
    EXPECT_EQ(client.right, ::MulDiv(3735, dpi, 1440));
    EXPECT_EQ(client.bottom, ::MulDiv(4515, dpi, 1440));
    if (dpi == 96) {
        EXPECT_EQ(client.right, 249);
        EXPECT_EQ(client.bottom, 301);
        EXPECT_FLOAT_EQ(host.twipsPerPixelX(), 15.0f);
        EXPECT_FLOAT_EQ(host.windowWidthTwips(), 3735.0f);
        EXPECT_FLOAT_EQ(host.windowHeightTwips(), 4515.0f);
    }
    wchar_t title[64] = {};
    ::GetWindowTextW(hwnd(), title, 64);
    EXPECT_STREQ(title, L"Korrimat Status Tool");
    // windowHandle is the HWND's value as an integer.
    EXPECT_EQ(host.windowHandle(),
              static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd())));
}

TEST(FolderOfPath, KeepsTheSeparatorOnlyAtADrivesRoot) {
    const struct {
        const char16_t* path;
        const char16_t* folder;
    } cases[] = {
        {u"C:\\Program Files\\Parlavo Test\\vctool.exe", u"C:\\Program Files\\Parlavo Test"},
        {u"C:\\vctool.exe", u"C:\\"},
        {u"\\\\server\\share\\vctool.exe", u"\\\\server\\share"},
        {u"\\\\?\\C:\\vctool.exe", u"\\\\?\\C:\\"},
        {u"vctool.exe", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vc::win32::folderOfPath(c.path), c.folder);
}

// --- What the window draws ---------------------------------------------------------------------

class Rendered : public FormHostTest {
protected:
    // A 32-bit DIB with the client's size. A negative height makes it top-down, so row 0 is the
    // top, and 32-bit rows need no padding, so pixel (x, y) is bits[y * width + x].
    void SetUp() override {
        FormHostTest::SetUp();
        RECT client{};
        ::GetClientRect(hwnd(), &client);
        width = client.right;
        height = client.bottom;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // A memory DC compatible with the screen, which holds the DIB as its drawing surface.
        dc.reset(::CreateCompatibleDC(nullptr));
        void* raw = nullptr;
        bitmap.reset(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &raw, nullptr, 0));
        ASSERT_TRUE(bitmap && raw);
        bits = static_cast<const std::uint32_t*>(raw);
        ::SelectObject(dc.get(), bitmap.get());
    }

    // WM_PRINTCLIENT asks the window to draw its client area into the DC. GdiFlush makes sure
    // batched GDI drawing has reached bits before they are read.
    void render() {
        ::SendMessageW(hwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
        ::GdiFlush();
    }

public:
    // As the picture checks read an image: black outside it.
    std::uint32_t rgb(int x, int y) const {
        // Public because the picture checks read a Rendered through rgb. Points outside the image
        // read as black, as they do for Shot.
        return x >= 0 && y >= 0 && x < width && y < height ? pixel(x, y) : 0u;
    }

protected:
    // The top byte is unused in BI_RGB and is masked off, leaving 0x00RRGGBB with blue in the low
    // byte. There is no bounds check, so callers must stay inside.
    std::uint32_t pixel(int x, int y) const {
        return bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)] &
               0xFFFFFF;
    }
    // The darkest pixel in a control's box, by its brightest channel.
    int darkest(ControlId control) const {
        // A pixel counts as dark only if all its channels are low: pure blue 0x0000FF scores 255,
        // black scores 0. An empty box returns 255.
        const RECT r = host.controlRect(control);
        int result = 255;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const std::uint32_t p = pixel(x, y);
                result = std::min<int>(
                    result, std::max({int(p & 0xFF), int((p >> 8) & 0xFF), int(p >> 16)}));
            }
        return result;
    }

    int width = 0, height = 0;
    // dc and bitmap live as long as the fixture, so bits stays valid for every render.
    vc::win32::UniqueMemoryDc dc;
    vc::win32::UniqueBitmap bitmap;
    const std::uint32_t* bits = nullptr;
};

TEST_F(Rendered, ThePictureIsDrawnUnscaledAtTheTopLeftCorner) {
    if (host.twipsPerPixelX() != 15.0f)
        GTEST_SKIP() << "the picture is scaled at this DPI";
    // A null module means the test program itself, which must carry the same resources as the
    // tool.
    HRSRC info = ::FindResourceW(nullptr, MAKEINTRESOURCEW(VC_RES_WINDOW_GIF), RT_RCDATA);
    ASSERT_NE(info, nullptr) << "the test program carries the tool's resources";
    // LockResource gives the bytes of the loaded resource, and SizeofResource gives their count.
    const auto* data = static_cast<const std::byte*>(::LockResource(::LoadResource(nullptr, info)));
    SIZE size{};
    // Decoded over black, the window's back colour. size receives the picture's width and height.
    const vc::win32::UniqueBitmap face =
        vc::win32::decodePicture({data, ::SizeofResource(nullptr, info)}, kBlack, size);
    DIBSECTION dib{};
    ASSERT_TRUE(face && ::GetObjectW(face.get(), sizeof dib, &dib) == sizeof dib);
    // Indexed with size.cx as the row length, the same way the window's pixels are.
    const auto* picture = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
    render();
    // Points where no control draws: the waves, the box's corners, the bottom strip.
    for (const POINT p : {POINT{5, 100}, POINT{124, 110}, POINT{240, 140}, POINT{5, 290},
                          POINT{124, 262}, POINT{248, 299}}) {
        const std::uint32_t want =
            picture[static_cast<std::size_t>(p.y * size.cx + p.x)] & 0xFFFFFF;
        EXPECT_EQ(pixel(p.x, p.y), want) << p.x << "," << p.y;
    }
    // The picture is 300 rows high; the client's last row is the black back colour.
    EXPECT_EQ(pixel(100, 300), 0u);
}

// Each line from its first end point to its last, both drawn, one pixel high.
TEST_F(Rendered, LinesAreOnePixelWithBothEnds) {
    if (host.twipsPerPixelX() != 15.0f)
        GTEST_SKIP() << "pixel places are for 96 DPI";
    render();
    // An empty string means every designed line was found. Anything else describes what differs.
    EXPECT_EQ(vc::test::linesAsDesigned(*this, frmVctoolDesign()), "");
}

TEST_F(Rendered, ADisabledLabelLooksDisabledWhateverItsColour) {
    host.setEnabled(lblStop, false);
    host.setForeColor(lblStop, kBlack);
    host.setForeColor(lblStart, kBlack);
    host.setCaption(lblStatus, u"Stopped");
    render();
    // Below 60 means at least one pixel of the enabled label is near black.
    EXPECT_LT(darkest(lblStart), 60) << "black text";
    // Above 90 means no pixel of the disabled label is near black, though its colour was set to
    // black.
    EXPECT_GT(darkest(lblStop), 90) << "engraved grey, no black";
    // The status text is blue.
    const RECT status = host.controlRect(lblStatus);
    // Blue minus red. A value over 100 needs a clearly blue pixel, not just a grey or white one.
    int bluest = 0;
    for (int y = status.top; y < status.bottom; ++y)
        for (int x = status.left; x < status.right; ++x) {
            const std::uint32_t p = pixel(x, y);
            bluest = std::max(bluest, int(p & 0xFF) - int((p >> 16) & 0xFF));
        }
    EXPECT_GT(bluest, 100);
}

// --- Another DPI -------------------------------------------------------------------------------

// What the window draws at its current size, copied out: 0x00RRGGBB, top row first.
struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    // Points outside the image read as black, as in Rendered, so the picture checks treat both the
    // same way.
    std::uint32_t rgb(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    // A 32-bit BMP file, for looking at afterwards.
    bool save(const std::wstring& path) const {
        BITMAPINFOHEADER info{};
        info.biSize = sizeof info;
        info.biWidth = width;
        info.biHeight = -height;
        info.biPlanes = 1;
        info.biBitCount = 32;
        info.biCompression = BI_RGB;
        // A 32-bit row needs no padding, so the pixel data is exactly pixels.size() * 4 bytes.
        const DWORD bits = static_cast<DWORD>(pixels.size() * sizeof(std::uint32_t));
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42; // "BM"
        // A 32-bit BI_RGB bitmap has no colour table, so the pixels start right after the two
        // headers.
        file.bfOffBits = sizeof file + sizeof info;
        file.bfSize = file.bfOffBits + bits;
        HANDLE out = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        // The && stops at the first failed write. The number of bytes written isn't compared.
        const bool ok = ::WriteFile(out, &file, sizeof file, &written, nullptr) &&
                        ::WriteFile(out, &info, sizeof info, &written, nullptr) &&
                        ::WriteFile(out, pixels.data(), bits, &written, nullptr);
        ::CloseHandle(out);
        return ok;
    }
};

// Gives a Shot with width 0 and no pixels when the DIB can't be made. Callers' checks on width or
// on saving then fail.
Shot shoot(HWND hwnd) {
    Shot shot;
    RECT client{};
    ::GetClientRect(hwnd, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    vc::win32::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    void* raw = nullptr;
    vc::win32::UniqueBitmap bitmap(
        ::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &raw, nullptr, 0));
    if (!bitmap || !raw)
        return shot;
    ::SelectObject(dc.get(), bitmap.get());
    ::SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
    ::GdiFlush();
    shot.width = client.right;
    shot.height = client.bottom;
    const auto* bits = static_cast<const std::uint32_t*>(raw);
    // The pixels are copied into the Shot's own vector, and the unused top byte is cleared below
    // so that values compare as 0x00RRGGBB.
    shot.pixels.assign(bits, bits + static_cast<std::size_t>(shot.width) * shot.height);
    for (auto& p : shot.pixels)
        p &= 0xFFFFFF;
    return shot;
}

vc::PixelBox pixelBox(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

std::wstring artefactFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"VC_ARTEFACTS", folder, MAX_PATH);
    // GetEnvironmentVariableW returns 0 when the variable is unset, and the needed size, at least
    // MAX_PATH here, when the value doesn't fit. Both cases give an empty string and so no
    // screenshots.
    return n > 0 && n < MAX_PATH ? std::wstring(folder) : std::wstring();
}

// The design is in twips, 1440 per inch. For example, a left edge of 300 twips at 144 DPI is 30
// px. The right edge is scaled from left + width, so each edge rounds on its own.
RECT designBox(ControlId id, int dpi) {
    const ControlDesign& d = *frmVctoolDesign().control(id);
    return RECT{::MulDiv(d.left, dpi, 1440), ::MulDiv(d.top, dpi, 1440),
                ::MulDiv(d.left + d.width, dpi, 1440), ::MulDiv(d.top + d.height, dpi, 1440)};
}

int widthOf(const RECT& r) {
    return r.right - r.left;
}
int heightOf(const RECT& r) {
    return r.bottom - r.top;
}

// Windows moves the window to monitors of other scales and back: 96, 144, 168, 192, 96 DPI. The
// window is laid out again each time, the form (the tool's own, on the real window manager) cuts
// its outline again, and it stays usable: the close mark takes its click where it is drawn, the
// labels stay on the picture's buttons. A screenshot of each step goes to VC_ARTEFACTS if set.
class DpiChange : public FormHostTest {
protected:
    vc::win32::Win32ServiceApi api;
    vc::NTServiceControl service{api};
    vc::Install install{api};
    vc::win32::Win32WindowManager windows;
    vc::win32::Win32SettingsStore settings;
    vc::win32::Win32FileSystem files;
    vc::win32::Win32CodePage codePage;
    // Members are built in declaration order, so everything the form refers to already exists when
    // the form is constructed.
    vc::frmVctool form{host, windows, service, install, settings, files, codePage};
};

TEST_F(DpiChange, TheWindowIsLaidOutAgainAndStaysUsable) {
    // The host's DPI event is forwarded to the form, which lays out and cuts its outline again.
    events.onDpiChanged = [&] { form.Form_DpiChanged(); };
    const int systemDpi = static_cast<int>(std::lround(1440.0f / host.twipsPerPixelX()));
    const std::wstring artefacts = artefactFolder();
    // The tooltips exist, so that their boxes have to follow.
    send(WM_MOUSEMOVE, 0, POINT{5, 150});
    HWND tips = toolTipsOf(hwnd());
    ASSERT_NE(tips, nullptr);
    // Shown, for the pointer (showing takes Wine a while: once).
    ::ShowWindow(hwnd(), SW_SHOWNOACTIVATE);

    struct Step {
        int dpi;
        const wchar_t* shot;
    };
    // Where the close mark was before this step, used to check that the old place no longer
    // clicks.
    int previousDpi = systemDpi;
    Shot reference; // the picture alone at the system's DPI, for comparing scaled pictures
    // The heading's height at the system DPI, taken on the first pass and used to scale the
    // expectation on later passes.
    int heading = 0;
    int changes = 0;
    for (const Step step :
         {Step{systemDpi, L"dpi-096.bmp"}, Step{144, L"dpi-144.bmp"}, Step{168, L"dpi-168.bmp"},
          Step{192, L"dpi-192.bmp"}, Step{96, L"dpi-096-again.bmp"}}) {
        const int dpi = step.dpi;
        SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
        // The first step at the system DPI sends nothing. Every later step sends WM_DPICHANGED,
        // including the return to 96 after 192.
        if (changes > 0 || dpi != systemDpi) {
            // The left edge moves by dpi each step, so the window really moves. The size is the
            // design's at this DPI; at 144 DPI, 3735 * 144 / 1440 is 373.5, which MulDiv rounds to
            // 374.
            const RECT suggested{40 + dpi, 30, 40 + dpi + ::MulDiv(3735, dpi, 1440),
                                 30 + ::MulDiv(4515, dpi, 1440)};
            ::SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                           reinterpret_cast<LPARAM>(&suggested));
            // changes counts the messages sent, so exactly one DPI event per message reaches the
            // form.
            ASSERT_EQ(events.dpiChanges, ++changes) << "the form hears of it once";

            // Geometry: the suggested rectangle, the twips per pixel, every box from the design.
            RECT window{};
            ::GetWindowRect(hwnd(), &window);
            // The host must take the suggested rectangle as it is.
            EXPECT_TRUE(::EqualRect(&window, &suggested))
                << window.left << "," << window.top << " " << widthOf(window) << "x"
                << heightOf(window);
            EXPECT_FLOAT_EQ(host.twipsPerPixelX(), 1440.0f / static_cast<float>(dpi));
            EXPECT_FLOAT_EQ(host.twipsPerPixelY(), 1440.0f / static_cast<float>(dpi));
            for (const ControlId id :
                 {imgTop, lblClose, lblts, Image1, lblStatus, lblStart, lblStop, lblRestart}) {
                const RECT want = designBox(id, dpi);
                const RECT got = host.controlRect(id);
                EXPECT_TRUE(::EqualRect(&got, &want)) << "control " << id;
            }
            // Label2 auto-sizes, so only its position is compared with the design.
            const RECT label2 = host.controlRect(Label2);
            EXPECT_EQ(label2.left, designBox(Label2, dpi).left);
            EXPECT_EQ(label2.top, designBox(Label2, dpi).top);

            // The outline, cut again for the new size.
            RECT outline{};
            EXPECT_EQ(::GetWindowRgnBox(hwnd(), &outline), COMPLEXREGION);
            // The region box's right and bottom are one less than the window's width and height,
            // as in the region test at the end.
            EXPECT_EQ(outline.right, widthOf(suggested) - 1);
            EXPECT_EQ(outline.bottom, heightOf(suggested) - 1);
        }

        // The fonts: the auto-size heading's height follows the DPI.
        if (dpi == systemDpi && heading == 0)
            heading = heightOf(host.controlRect(Label2));
        // For example, a heading 20 px high at 96 DPI should be 30 ± 2 px at 144.
        EXPECT_NEAR(heightOf(host.controlRect(Label2)), heading * dpi / systemDpi, 2);

        // The tooltips cover the new boxes.
        TOOLINFOW info{};
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        info.hwnd = hwnd();
        info.uId = lblRestart;
        ASSERT_TRUE(::SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
        const RECT restart = host.controlRect(lblRestart);
        EXPECT_TRUE(::EqualRect(&info.rect, &restart));

        // The pointer at the system's pointer size for this DPI.
        POINT p = at(lblStart);
        ::ClientToScreen(hwnd(), &p);
        ASSERT_TRUE(::SetCursorPos(p.x, p.y));
        ::SendMessageW(hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd()),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // GetIconInfo creates copies of the pointer's bitmaps, which the caller deletes. A
        // monochrome pointer has no colour bitmap.
        ICONINFO pointer{};
        ASSERT_TRUE(::GetIconInfo(::GetCursor(), &pointer));
        BITMAP mask{};
        ::GetObjectW(pointer.hbmMask, sizeof mask, &mask);
        ::DeleteObject(pointer.hbmMask);
        if (pointer.hbmColor)
            ::DeleteObject(pointer.hbmColor);
        // For example, a 32 px system pointer at 96 DPI should be 48 px wide at 144.
        EXPECT_EQ(mask.bmWidth, ::MulDiv(::GetSystemMetrics(SM_CXCURSOR), dpi, systemDpi));

        // The close mark takes its click at its new place, and no longer at its old one.
        events.clicks.clear();
        press(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, at(lblClose), at(lblClose));
        EXPECT_EQ(events.clicks, std::vector<ControlId>{lblClose});
        // The old centre is taken from the design at the previous DPI.
        const RECT before = designBox(lblClose, previousDpi);
        const POINT old = centreOf(before);
        const RECT now = host.controlRect(lblClose);
        // Checked only when the old centre lies outside the new box, since a click inside the new
        // box is rightly a click.
        if (!::PtInRect(&now, old)) {
            events.clicks.clear();
            press(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, old, old);
            EXPECT_TRUE(events.clicks.empty()) << "the close mark's place at " << previousDpi;
        }

        if (!artefacts.empty()) {
            EXPECT_TRUE(shoot(hwnd()).save(artefacts + L"\\" + step.shot));
        }

        // The picture alone, no captions: the close mark and the logo are drawn where their
        // boxes are, and each command label sits on its button.
        std::vector<std::pair<ControlId, std::u16string>> captions;
        // Captions are blanked so the shot shows the picture alone. They are restored from
        // captions after the checks.
        for (const ControlId id : {lblts, Label2, lblStatus, lblStart, lblStop, lblRestart}) {
            captions.emplace_back(id, host.caption(id));
            host.setCaption(id, u"");
        }
        const Shot shot = shoot(hwnd());
        ASSERT_EQ(shot.width, ::MulDiv(3735, dpi, 1440));
        // The first shot, at the system DPI, is the unscaled reference for every later step.
        if (reference.pixels.empty())
            reference = shot;
        const double scale = static_cast<double>(dpi) / systemDpi;
        // likeScaled's result must reach 0.75 inside the close mark's box.
        EXPECT_GE(
            vc::test::likeScaled(shot, reference, scale, pixelBox(host.controlRect(lblClose))),
            0.75)
            << "the close mark is drawn in its box";
        EXPECT_GE(vc::test::likeScaled(shot, reference, scale, pixelBox(host.controlRect(Image1))),
                  0.75)
            << "the logo fills its box";
        // The tolerance scales with DPI: MulDiv(8, dpi, 96) is 8 px at 96 and 12 px at 144.
        for (const ControlId id : {lblStart, lblStop, lblRestart})
            EXPECT_EQ(
                vc::test::onItsButton(shot, pixelBox(host.controlRect(id)), ::MulDiv(8, dpi, 96)),
                "")
                << "label " << id;
        for (const auto& [id, text] : captions)
            host.setCaption(id, text);
        // The next step's old-place check uses this step's DPI.
        previousDpi = dpi;
    }
}

// --- The window manager ------------------------------------------------------------------------

// Asked for its size at a coming DPI, the window gives the design's size laid out at it, so that
// the rectangle Windows then suggests fits the layout to the pixel.
TEST_F(FormHostTest, AtAComingDpiTheWindowAsksForTheDesignsSize) {
    struct Case {
        int dpi;
        LONG width, height;
    };
    // Each size is the design's size at that DPI, rounded by MulDiv. For example, at 168 DPI 3735
    // * 168 / 1440 is 435.75, giving 436, and 4515 gives 526.75, giving 527.
    for (const Case c : {Case{96, 249, 301}, Case{120, 311, 376}, Case{144, 374, 452},
                         Case{168, 436, 527}, Case{192, 498, 602}, Case{240, 623, 753}}) {
        // The size starts at 1 by 1, so a message the window leaves unanswered fails the
        // comparison.
        SIZE size{1, 1};
        EXPECT_EQ(::SendMessageW(hwnd(), 0x02E4 /* WM_GETDPISCALEDSIZE */, c.dpi,
                                 reinterpret_cast<LPARAM>(&size)),
                  TRUE)
            << c.dpi << " DPI";
        EXPECT_EQ(size.cx, c.width) << c.dpi << " DPI";
        EXPECT_EQ(size.cy, c.height) << c.dpi << " DPI";
    }
}

TEST_F(FormHostTest, ARegionBelongsToTheWindowOnceSetAndIsDeletedIfNot) {
    HRGN refused = nullptr;
    {
        // The manager lives only in this block, so the checks below run after it is gone.
        vc::win32::Win32WindowManager windows;
        // A 249 by 301 rounded rectangle with 26 px corners, the window's size at 96 DPI.
        const RegionHandle a = windows.CreateRoundRectRgn(0, 0, 249, 301, 26, 26);
        const RegionHandle b = windows.CreateRoundRectRgn(0, 0, 10, 10, 2, 2);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        // The raw handle of b is kept so the check below can test whether it still exists.
        refused = reinterpret_cast<HRGN>(static_cast<std::uintptr_t>(b));
        EXPECT_NE(windows.SetWindowRgn(*host.windowHandle(), a, true), 0);
        // Window 0 refuses the region, so b is left with no owner.
        EXPECT_EQ(windows.SetWindowRgn(0, b, true), 0) << "no such window";
    }
    RECT box{};
    // Region a now belongs to the window and is still in place.
    EXPECT_EQ(::GetWindowRgnBox(hwnd(), &box), COMPLEXREGION);
    EXPECT_EQ(box.right, 248); // the right column and the bottom row are outside
    EXPECT_EQ(box.bottom, 300);
    // GetObjectType returns 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(::GetObjectType(refused), 0u) << "a region no window took is deleted";
}

} // namespace
