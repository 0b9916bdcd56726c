// The window through MSAA, read in process as a screen reader reads it: the tree, locations and
// hit tests on the boxes the window draws, navigation, the default action, the WinEvents a
// change raises, reference counting, and a client that outlives the window.
#include "platform/win32/Win32FormHost.h"
#include "tests/windows/MsaaClient.h"
#include "tests/windows/RecordingEvents.h"
#include "window/frmVctoolDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace vc;
using namespace vc::win32::msaa;
using vc::win32::Win32FormHost;
using vc::win32::test::RecordingEvents;

// Child ids are one-based positions in the tree order lblts, Label2, lblStatus, lblStart, lblStop,
// lblRestart, lblClose. So Status is 3, Start 4, Stop 5 and Close 7.
constexpr LONG kStatusChild = 3, kStartChild = 4, kStopChild = 5, kCloseChild = 7;
// Top of the event range that EventLog hooks; the status caption raises it after its name change.
constexpr DWORD kLiveRegionChanged = 0x8019;

// Keeps only the low byte of each wide character, which is enough for the ASCII names used in
// trace labels.
std::string narrow(const std::wstring& w) {
    return std::string(w.begin(), w.end());
}

// WinEvents of this process, as an out-of-context hook (a reader in another process) gets them.
class EventLog {
public:
    // One recorded event. The defaulted == lets a test compare whole vectors of entries or look
    // for one with std::find.
    struct Entry {
        DWORD event;
        LONG object, child;
        bool operator==(const Entry&) const = default;
    };
    // The static callback reaches this log through current_, so only one EventLog may exist at a
    // time. The hook covers every event from state change up to kLiveRegionChanged, in this
    // process only. Being out of context, its callback runs on this thread as it handles messages,
    // which is why tests pump after each change.
    EventLog() {
        current_ = this;
        hook_ =
            ::SetWinEventHook(EVENT_OBJECT_STATECHANGE, kLiveRegionChanged, nullptr,
                              &EventLog::proc, ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }
    // Clearing current_ turns any late callback into a no-op.
    ~EventLog() {
        if (hook_)
            ::UnhookWinEvent(hook_);
        current_ = nullptr;
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    // False when SetWinEventHook failed; tests assert on it before trusting an empty entries
    // vector.
    explicit operator bool() const { return hook_ != nullptr; }

    std::vector<Entry> entries;

private:
    // Keeps name, state, description, location and live-region events; every other event in the
    // hooked range is dropped.
    static void CALLBACK proc(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child, DWORD,
                              DWORD) {
        if (current_ && (event == EVENT_OBJECT_NAMECHANGE || event == EVENT_OBJECT_STATECHANGE ||
                         event == EVENT_OBJECT_DESCRIPTIONCHANGE ||
                         event == EVENT_OBJECT_LOCATIONCHANGE || event == kLiveRegionChanged))
            current_->entries.push_back({event, object, child});
    }
    static inline EventLog* current_ = nullptr;
    HWINEVENTHOOK hook_ = nullptr;
};

class AccessibleTest : public ::testing::Test {
protected:
    // The ASSERTs end the test when the window or its client object cannot be had, so test bodies
    // use acc unchecked.
    void SetUp() override {
        // Created hidden, as the toolkit creates it before the load event (showing a window
        // costs seconds under Wine without a window manager).
        ASSERT_TRUE(host.create(events));
        HRESULT hr = E_FAIL;
        acc = clientOf(host.window(), &hr);
        ASSERT_TRUE(acc) << "AccessibleObjectFromWindow: 0x" << std::hex << hr;
    }

    // Delivers what is queued, as the window's message loop does.
    void pump() {
        for (int i = 0; i < 5; ++i) {
            host.doEvents();
            ::Sleep(10);
        }
    }

    // accLocation reports screen coordinates, so the control's client rectangle is mapped to the
    // screen. A count of 2 makes MapWindowPoints move both corners of the RECT.
    RECT screenBox(ControlId control) const {
        RECT r = host.controlRect(control);
        ::MapWindowPoints(host.window(), nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // A reader's thread: COM in a single-threaded apartment, as the probe and every reader have it.
    vc::win32::ComScope com{COINIT_APARTMENTTHREADED};
    RecordingEvents events;
    Win32FormHost host{frmVctoolDesign(), ::GetModuleHandleW(nullptr)};
    ComPtr<IAccessible> acc;
};

// The window is hidden, so every child carries STATE_SYSTEM_INVISIBLE. The three texts come first,
// read-only and without an action, then the four commands with Press. Stop and Restart are
// unavailable because they were disabled above, and Close has no description.
TEST_F(AccessibleTest, TheTreeIsTheTextsThenTheCommands) {
    host.setEnabled(lblStop, false);
    host.setEnabled(lblRestart, false);
    host.setCaption(lblStatus, u"Stopped");

    const Element client = describe(acc.get(), CHILDID_SELF);
    EXPECT_EQ(client.name, L"Korrimat Status Tool");
    EXPECT_EQ(client.role, ROLE_SYSTEM_CLIENT);

    HRESULT hr = E_FAIL;
    const std::vector<Element> kids = childrenOf(acc.get(), &hr);
    EXPECT_EQ(hr, S_OK);
    struct Expected {
        LONG role;
        std::wstring name, description, action;
        LONG state;
    };
    const LONG text = ROLE_SYSTEM_STATICTEXT, button = ROLE_SYSTEM_PUSHBUTTON;
    const LONG hidden = STATE_SYSTEM_INVISIBLE;
    const std::vector<Expected> expected = {
        {text, L"Parlavo Voice Chat Server Tool", L"", L"", hidden | STATE_SYSTEM_READONLY},
        {text, L"Service Status", L"", L"", hidden | STATE_SYSTEM_READONLY},
        {text, L"Stopped", L"", L"", hidden | STATE_SYSTEM_READONLY},
        {button, L"Start", L"Start Service", L"Press", hidden},
        {button, L"Stop", L"Stop Service", L"Press", hidden | STATE_SYSTEM_UNAVAILABLE},
        {button, L"Restart", L"Restart Service", L"Press", hidden | STATE_SYSTEM_UNAVAILABLE},
        {button, L"Close", L"", L"Press", hidden},
    };
    // Asserted so that the loop below never indexes past expected.
    ASSERT_EQ(kids.size(), expected.size());
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const Element& k = kids[i];
        SCOPED_TRACE("child " + std::to_string(i + 1) + " " + narrow(k.name));
        EXPECT_EQ(k.id, static_cast<LONG>(i + 1));
        EXPECT_EQ(k.role, expected[i].role);
        EXPECT_EQ(k.name, expected[i].name);
        EXPECT_EQ(k.description, expected[i].description);
        EXPECT_EQ(k.defaultAction, expected[i].action);
        EXPECT_EQ(k.state, expected[i].state);
    }
    // Simple elements: no object of their own.
    IDispatch* object = nullptr;
    // Children are simple elements: get_accChild answers S_FALSE and hands back no object.
    EXPECT_EQ(acc->get_accChild(child(kStartChild), &object), S_FALSE);
    EXPECT_EQ(object, nullptr);
    BSTR name = nullptr;
    // An id past the seventh child is rejected, not answered with an empty name.
    EXPECT_EQ(acc->get_accName(child(99), &name), E_INVALIDARG);
}

// Each child's accLocation must equal its control's box on screen, and accHitTest must map points
// back. The centre of Start gives 4 and the close mark's last row gives 7. The logo at client (30,
// 40) gives the client itself, and a point outside the window gives an empty VARIANT.
TEST_F(AccessibleTest, LocationsAndHitTestsFollowTheDrawnBoxes) {
    const ControlId order[] = {lblts, Label2, lblStatus, lblStart, lblStop, lblRestart, lblClose};
    for (LONG id = 1; id <= 7; ++id) {
        const ControlId control = order[id - 1];
        SCOPED_TRACE("child " + std::to_string(id));
        const RECT want = screenBox(control);
        const RECT got = describe(acc.get(), id).location;
        EXPECT_EQ(std::tie(got.left, got.top, got.right, got.bottom),
                  std::tie(want.left, want.top, want.right, want.bottom));
    }
    struct Case {
        const char* where;
        POINT at; // client
        VARTYPE type;
        LONG child;
    };
    const RECT close = host.controlRect(lblClose);
    const RECT start = host.controlRect(lblStart);
    const Case cases[] = {
        {"Start",
         {(start.left + start.right) / 2, (start.top + start.bottom) / 2},
         VT_I4,
         kStartChild},
        {"the close mark's bottom row, under the title",
         {(close.left + close.right) / 2, close.bottom - 1},
         VT_I4,
         kCloseChild},
        {"the logo: the client itself", {30, 40}, VT_I4, CHILDID_SELF},
        {"outside the window", {-20, -20}, VT_EMPTY, 0},
    };
    for (const Case& c : cases) {
        // Cases are written in client coordinates, while accHitTest takes screen ones.
        POINT p = c.at;
        ::ClientToScreen(host.window(), &p);
        VARIANT hit;
        ::VariantInit(&hit);
        EXPECT_TRUE(SUCCEEDED(acc->accHitTest(p.x, p.y, &hit))) << c.where;
        // Outside the window the call still succeeds but leaves the VARIANT empty.
        EXPECT_EQ(hit.vt, c.type) << c.where;
        if (hit.vt == VT_I4) {
            EXPECT_EQ(hit.lVal, c.child) << c.where;
        }
    }
}

// Covers logical moves from the client and along siblings, and spatial moves between the drawn
// boxes. Past the last child, NEXT gives S_FALSE. FIRSTCHILD from a simple element is invalid.
TEST_F(AccessibleTest, NavigatesFromTheClientAndBetweenChildren) {
    struct Case {
        LONG from, direction;
        HRESULT result;
        LONG to; // 0: none
    };
    const Case cases[] = {
        {CHILDID_SELF, NAVDIR_FIRSTCHILD, S_OK, 1},
        {CHILDID_SELF, NAVDIR_LASTCHILD, S_OK, kCloseChild},
        {1, NAVDIR_NEXT, S_OK, 2},
        {kCloseChild, NAVDIR_NEXT, S_FALSE, 0},
        {kStartChild, NAVDIR_RIGHT, S_OK, kStopChild},
        {kStartChild, NAVDIR_UP, S_OK, kStatusChild},
        {kStartChild, NAVDIR_FIRSTCHILD, E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        VARIANT end;
        ::VariantInit(&end);
        const HRESULT hr = acc->accNavigate(c.direction, child(c.from), &end);
        EXPECT_EQ(hr, c.result) << "from " << c.from << " direction " << c.direction;
        if (c.to != 0) {
            EXPECT_EQ(end.vt, VT_I4);
            EXPECT_EQ(end.lVal, c.to) << "from " << c.from << " direction " << c.direction;
        } else {
            // Where no target is expected, end must stay VT_EMPTY whatever the result.
            EXPECT_EQ(end.vt, VT_EMPTY);
        }
    }
}

// accDoDefaultAction only posts the click, so the reader's call returns before any handler runs;
// pump delivers it.
TEST_F(AccessibleTest, TheDefaultActionPostsAClickAndAnUnavailableOneDoesNothing) {
    host.setEnabled(lblStop, false);
    EXPECT_EQ(acc->accDoDefaultAction(child(kStartChild)), S_OK);
    EXPECT_TRUE(events.clicks.empty()) << "the click must not run inside the reader's call";
    pump();
    EXPECT_EQ(events.clicks, std::vector<ControlId>{lblStart});

    events.clicks.clear();
    // A disabled command, a static text and the client itself have no default action. An id
    // outside the tree, such as 42, is E_INVALIDARG.
    EXPECT_EQ(acc->accDoDefaultAction(child(kStopChild)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(acc->accDoDefaultAction(child(kStatusChild)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(acc->accDoDefaultAction(child(CHILDID_SELF)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(acc->accDoDefaultAction(child(42)), E_INVALIDARG);
    // Posted while enabled, disabled before it arrives: dropped, as a mouse click would be.
    host.setEnabled(lblStop, true);
    // Accepted while Stop is enabled; Stop is then disabled before pump delivers the click, so no
    // click arrives.
    EXPECT_EQ(acc->accDoDefaultAction(child(kStopChild)), S_OK);
    host.setEnabled(lblStop, false);
    pump();
    EXPECT_TRUE(events.clicks.empty());

    // A modal box disables the window: then nothing in it is available or can be pressed.
    ::EnableWindow(host.window(), FALSE);
    // With the window itself disabled, Start reads unavailable even though its own control is
    // enabled, and pressing it is refused.
    EXPECT_EQ(describe(acc.get(), kStartChild).state & STATE_SYSTEM_UNAVAILABLE,
              STATE_SYSTEM_UNAVAILABLE);
    EXPECT_EQ(acc->accDoDefaultAction(child(kStartChild)), DISP_E_MEMBERNOTFOUND);
    ::EnableWindow(host.window(), TRUE);
    pump();
    EXPECT_TRUE(events.clicks.empty());
    // Re-enabling the window neither delivers the refused press nor leaves Start unavailable.
    EXPECT_EQ(describe(acc.get(), kStartChild).state & STATE_SYSTEM_UNAVAILABLE, 0);
}

// Each case clears the log, makes one change, pumps, and compares the exact events raised. A new
// status caption raises a name change and a live-region event, and repeating the same caption
// raises nothing. A fore colour raises nothing either.
TEST_F(AccessibleTest, ChangesRaiseWinEventsOnce) {
    EventLog log;
    ASSERT_TRUE(log);
    using Entry = EventLog::Entry;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<Entry> events;
    };
    const std::vector<Case> cases = {
        {"status shown",
         [&] { host.setCaption(lblStatus, u"Running"); },
         {{EVENT_OBJECT_NAMECHANGE, OBJID_CLIENT, kStatusChild},
          {kLiveRegionChanged, OBJID_CLIENT, kStatusChild}}},
        {"the same status again", [&] { host.setCaption(lblStatus, u"Running"); }, {}},
        {"Stop disabled",
         [&] { host.setEnabled(lblStop, false); },
         {{EVENT_OBJECT_STATECHANGE, OBJID_CLIENT, kStopChild}}},
        {"a command's tooltip",
         [&] { host.setToolTip(lblStart, u"Lancer Service"); },
         {{EVENT_OBJECT_DESCRIPTIONCHANGE, OBJID_CLIENT, kStartChild}}},
        {"a fore colour", [&] { host.setForeColor(lblStart, 0x787878); }, {}},
    };
    for (const Case& c : cases) {
        log.entries.clear();
        c.change();
        pump();
        // Sizes are compared first, so a failure reports the counts before the whole vectors.
        EXPECT_EQ(log.entries.size(), c.events.size()) << c.what;
        EXPECT_TRUE(log.entries == c.events) << c.what;
    }
}

// A modal box disables the window: a reader is told that each element stopped taking presses,
// and told again when the box has gone, as EnableWindow is what MessageBoxW does to its owner.
TEST_F(AccessibleTest, AModalBoxChangesTheStateOfEveryElementAndItsEndAgain) {
    EventLog log;
    ASSERT_TRUE(log);
    // Collects only the client object's state changes, in the order they were heard.
    const auto stateChanges = [&] {
        std::vector<LONG> children;
        for (const EventLog::Entry& e : log.entries)
            if (e.event == EVENT_OBJECT_STATECHANGE && e.object == OBJID_CLIENT)
                children.push_back(e.child);
        return children;
    };
    const std::vector<LONG> every{1, 2, 3, 4, 5, 6, 7};
    for (const BOOL enable : {FALSE, TRUE}) {
        log.entries.clear();
        ::EnableWindow(host.window(), enable);
        pump();
        EXPECT_EQ(stateChanges(), every) << (enable ? "after the box" : "under the box");
        EXPECT_EQ(describe(acc.get(), kStartChild).state & STATE_SYSTEM_UNAVAILABLE,
                  enable ? 0 : STATE_SYSTEM_UNAVAILABLE);
    }
}

TEST_F(AccessibleTest, LocationsFollowTheWindowToAnotherDpi) {
    EventLog log;
    ASSERT_TRUE(log);
    const ControlId order[] = {lblts, Label2, lblStatus, lblStart, lblStop, lblRestart, lblClose};
    for (const int dpi : {144, 96}) {
        SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
        log.entries.clear();
        // Suggested window at screen (50, 40), sized from design units at 1440 to the inch. At 144
        // DPI MulDiv(3735, 144, 1440) rounds 373.5 up to 374, and 4515 gives 452. The second pass
        // goes back to 96.
        const RECT suggested{50, 40, 50 + ::MulDiv(3735, dpi, 1440),
                             40 + ::MulDiv(4515, dpi, 1440)};
        ::SendMessageW(host.window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                       reinterpret_cast<LPARAM>(&suggested));
        pump();
        // Each child must report its new screen box and raise a location change.
        for (LONG id = 1; id <= 7; ++id) {
            const RECT want = screenBox(order[id - 1]);
            const RECT got = describe(acc.get(), id).location;
            EXPECT_TRUE(::EqualRect(&got, &want)) << "child " << id;
            const EventLog::Entry moved{EVENT_OBJECT_LOCATIONCHANGE, OBJID_CLIENT, id};
            EXPECT_NE(std::find(log.entries.begin(), log.entries.end(), moved), log.entries.end())
                << "no location change for child " << id;
        }
        const RECT start = describe(acc.get(), kStartChild).location;
        // Start is 810 units wide and sits 210 from the window's left. That is 81 and 21 pixels at
        // 144 DPI, and 54 and 14 at 96.
        EXPECT_EQ(start.right - start.left, ::MulDiv(810, dpi, 1440));
        EXPECT_EQ(start.left - suggested.left, ::MulDiv(210, dpi, 1440));
    }
}

// Checks reference counting on the client object, and that it outlives its window. Once the host
// is destroyed, each call tried answers CO_E_OBJNOTCONNECTED, while the reader's references can
// still release it.
TEST(AccessibleLifetime, ReferencesAreCountedAndAClientOutlivesTheWindow) {
    // A reader's thread: COM in a single-threaded apartment, as the probe and every reader have it.
    vc::win32::ComScope com{COINIT_APARTMENTTHREADED};
    RecordingEvents events;
    auto host = std::make_unique<Win32FormHost>(frmVctoolDesign(), ::GetModuleHandleW(nullptr));
    ASSERT_TRUE(host->create(events));
    ComPtr<IAccessible> acc = clientOf(host->window());
    ASSERT_TRUE(acc);

    IAccessible* extra = nullptr;
    ASSERT_EQ(acc->QueryInterface(kIidAccessible, reinterpret_cast<void**>(&extra)), S_OK);
    // AddRef returns the new count, so the matching Release must return one less.
    const ULONG up = extra->AddRef();
    EXPECT_EQ(extra->Release(), up - 1);
    IUnknown* other = nullptr;
    const GUID enumVariant{0x00020404, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    // The client object does not offer this interface and leaves the out pointer null.
    EXPECT_EQ(acc->QueryInterface(enumVariant, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    // Destroying the host takes the window away while acc and extra still refer to the object.
    host.reset(); // the window goes while the reader still holds the object
    BSTR name = nullptr;
    // The call fails without writing a name.
    EXPECT_EQ(acc->get_accName(child(CHILDID_SELF), &name), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(name, nullptr);
    LONG count = -1;
    EXPECT_EQ(acc->get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(acc->accDoDefaultAction(child(kStartChild)), CO_E_OBJNOTCONNECTED);
    // The window let go of its own reference: only the reader's two are left.
    EXPECT_EQ(extra->Release(), 1u);
    // release() detaches the pointer so the ComPtr does not release it a second time; this Release
    // is the last reference.
    EXPECT_EQ(acc.release()->Release(), 0u) << "the last reference: the object goes";
}

} // namespace
