// A screen reader's eyes for the end-to-end run: from another process, reads vctool.exe's window
// through MSAA, presses one of its commands, or listens for a name to change. Prints UTF-8.
//   vc_msaa_probe tree TITLE              the client object and each child; exit 0
//   vc_msaa_probe press TITLE NAME        the default action of the child named NAME; exit 0 on
//                                         S_OK, 3 when the window refused it
//   vc_msaa_probe watch TITLE NAME SECS   waits for a child's name to become NAME; exit 0 when
//                                         it did, 4 when the time ran out
//   vc_msaa_probe box TITLE               the texts of the message box titled TITLE, one a line
//   vc_msaa_probe states TITLE SECS       hears the push buttons' state changes while a message
//                                         box comes and goes; exit 0 when each was told once as
//                                         it opened (unavailable) and once as it closed (the close
//                                         mark available again), 4 otherwise
// Exit 2: no such window, or no accessible object for it.
#include "tests/windows/MsaaClient.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vc::win32::msaa;

void print(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                              size, nullptr, nullptr);
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

std::wstring hex(HRESULT hr) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

HWND findWindow(const wchar_t* title) {
    // The tool's own window class: its message boxes carry the same title.
    return ::FindWindowW(L"VCToolForm", title);
}

std::wstring line(const Element& e, HWND window, IAccessible* acc) {
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    const RECT& r = e.location;
    std::wstring s = std::to_wstring(e.id) + L" " + roleText(e.role) + L" \"" + e.name + L"\"";
    if (!e.description.empty())
        s += L" description \"" + e.description + L"\"";
    s += L" (" + stateText(e.state) + L")";
    if (!e.defaultAction.empty())
        s += L" action \"" + e.defaultAction + L"\"";
    s += L" at " + std::to_wstring(r.left - origin.x) + L"," + std::to_wstring(r.top - origin.y) +
         L" " + std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top);
    // What a pointer at the middle of the element finds: the element itself, or what lies on it.
    VARIANT hit;
    ::VariantInit(&hit);
    const HRESULT hr = acc->accHitTest((r.left + r.right) / 2, (r.top + r.bottom) / 2, &hit);
    s += L", hit test " + (hr == S_OK && hit.vt == VT_I4 ? std::to_wstring(hit.lVal) : hex(hr));
    ::VariantClear(&hit);
    return s;
}

int tree(HWND window, IAccessible* acc) {
    const Element client = describe(acc, CHILDID_SELF);
    LONG count = 0;
    acc->get_accChildCount(&count);
    print(L"client \"" + client.name + L"\" " + roleText(client.role) + L" (" +
          stateText(client.state) + L"), " + std::to_wstring(count) + L" children");
    HRESULT hr = S_OK;
    for (const Element& e : childrenOf(acc, &hr))
        print(L"  " + line(e, window, acc));
    if (FAILED(hr))
        print(L"AccessibleChildren failed: " + hex(hr));
    // Object navigation, as a reader walks it.
    std::wstring walk = L"next:";
    VARIANT at = child(CHILDID_SELF);
    LONG direction = NAVDIR_FIRSTCHILD;
    for (int step = 0; step < 20; ++step) {
        VARIANT next;
        ::VariantInit(&next);
        if (acc->accNavigate(direction, at, &next) != S_OK || next.vt != VT_I4)
            break;
        walk += L" " + std::to_wstring(next.lVal);
        at = next;
        direction = NAVDIR_NEXT;
    }
    print(walk);
    return 0;
}

int press(IAccessible* acc, const std::wstring& name) {
    for (const Element& e : childrenOf(acc)) {
        if (e.name != name)
            continue;
        const HRESULT hr = acc->accDoDefaultAction(child(e.id));
        print(L"press \"" + name + L"\": " + hex(hr));
        return hr == S_OK ? 0 : 3;
    }
    print(L"no child named \"" + name + L"\"");
    return 3;
}

HWND watched = nullptr;
std::wstring awaited;
bool seen = false;

void CALLBACK onNameChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG id, DWORD, DWORD) {
    if (window != watched)
        return;
    ComPtr<IAccessible> acc;
    VARIANT which;
    ::VariantInit(&which);
    const HRESULT hr = ::AccessibleObjectFromEvent(window, static_cast<DWORD>(object),
                                                   static_cast<DWORD>(id), acc.put(), &which);
    if (FAILED(hr) || !acc) {
        print(L"name change: child " + std::to_wstring(id) + L", AccessibleObjectFromEvent " +
              hex(hr));
        return;
    }
    BSTR text = nullptr;
    const std::wstring name = acc->get_accName(which, &text) == S_OK ? take(text) : L"";
    ::VariantClear(&which);
    print(L"name change: child " + std::to_wstring(id) + L" \"" + name + L"\"");
    if (name == awaited && !seen) {
        seen = true;
        ::PostQuitMessage(0);
    }
}

int watch(HWND window, const std::wstring& name, int seconds) {
    watched = window;
    awaited = name;
    // Every process's events, sorted by window in the callback: Wine's hooks given the tool's
    // process id receive nothing.
    const HWINEVENTHOOK hook =
        ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &onNameChange,
                          0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (!hook) {
        print(L"SetWinEventHook failed");
        return 2;
    }
    print(L"listening");
    const UINT_PTR timer = ::SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000u, nullptr);
    MSG msg;
    while (!seen && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.wParam == timer)
            break;
        ::DispatchMessageW(&msg);
    }
    ::KillTimer(nullptr, timer);
    ::UnhookWinEvent(hook);
    print(seen ? L"seen \"" + name + L"\"" : L"timed out waiting for \"" + name + L"\"");
    return seen ? 0 : 4;
}

// The push buttons' state changes, child id -> unavailable as read when each was told.
std::map<LONG, std::vector<bool>> stateTold;
std::vector<LONG> buttons;

void CALLBACK onStateChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG id, DWORD, DWORD) {
    if (window != watched || object != OBJID_CLIENT ||
        std::find(buttons.begin(), buttons.end(), id) == buttons.end())
        return;
    ComPtr<IAccessible> acc;
    VARIANT which;
    ::VariantInit(&which);
    if (FAILED(::AccessibleObjectFromEvent(window, static_cast<DWORD>(object),
                                           static_cast<DWORD>(id), acc.put(), &which)) ||
        !acc)
        return;
    VARIANT state;
    ::VariantInit(&state);
    const bool unavailable = acc->get_accState(which, &state) == S_OK && state.vt == VT_I4 &&
                             (state.lVal & STATE_SYSTEM_UNAVAILABLE) != 0;
    ::VariantClear(&which);
    stateTold[id].push_back(unavailable);
    print(L"state change: child " + std::to_wstring(id) +
          (unavailable ? L" unavailable" : L" available"));
    bool all = true;
    for (const LONG b : buttons)
        all = all && stateTold[b].size() >= 2;
    if (all)
        ::SetTimer(nullptr, 0, 300, nullptr); // anything more on its way is heard too
}

int states(HWND window, IAccessible* acc, int seconds) {
    watched = window;
    HRESULT hr = E_FAIL;
    for (const Element& e : childrenOf(acc, &hr))
        if (e.role == ROLE_SYSTEM_PUSHBUTTON)
            buttons.push_back(e.id);
    const HWINEVENTHOOK hook =
        ::SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, nullptr,
                          &onStateChange, 0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (!hook || buttons.empty()) {
        print(L"no hook, or no push buttons to hear");
        return 2;
    }
    print(L"listening");
    const UINT_PTR limit = ::SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000u, nullptr);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER)
            break; // the limit, or the grace after the last change
        ::DispatchMessageW(&msg);
    }
    ::KillTimer(nullptr, limit);
    ::UnhookWinEvent(hook);
    bool ok = true;
    for (const LONG b : buttons) {
        const std::vector<bool>& told = stateTold[b];
        if (told.size() != 2 || !told[0]) {
            print(L"child " + std::to_wstring(b) + L": told " + std::to_wstring(told.size()) +
                  L" times, not blocked and then freed");
            ok = false;
        }
    }
    const std::vector<bool>& close = stateTold[buttons.back()];
    if (close.empty() || close.back()) {
        print(L"the close mark was not told it is available again");
        ok = false;
    }
    return ok ? 0 : 4;
}

// What a message box says: the text of each of its controls, as a reader would read it.
int box(const wchar_t* title) {
    const HWND dialog = ::FindWindowW(L"#32770", title);
    if (!dialog) {
        print(L"no box titled \"" + std::wstring(title) + L"\"");
        return 2;
    }
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM) -> BOOL {
            wchar_t text[2048];
            const int length = ::GetWindowTextW(child, text, 2048);
            if (length > 0)
                print(std::wstring(text, static_cast<std::size_t>(length)));
            return TRUE;
        },
        0);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        print(L"usage: vc_msaa_probe tree|press|watch|box|states TITLE [NAME|SECONDS [SECONDS]]");
        return 2;
    }
    // Lines end in LF alone, as the scripts that read them expect.
    _setmode(_fileno(stdout), _O_BINARY);
    // A reader's thread: a single-threaded apartment with a message loop.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring verb = argv[1];
    if (verb == L"box")
        return box(argv[2]);
    const HWND window = findWindow(argv[2]);
    if (!window) {
        print(L"no window titled \"" + std::wstring(argv[2]) + L"\"");
        return 2;
    }
    if (verb == L"watch" && argc >= 5)
        return watch(window, argv[3], _wtoi(argv[4]));

    HRESULT hr = E_FAIL;
    ComPtr<IAccessible> acc = clientOf(window, &hr);
    if (!acc) {
        print(L"AccessibleObjectFromWindow failed: " + hex(hr));
        return 2;
    }
    if (verb == L"tree")
        return tree(window, acc.get());
    if (verb == L"press" && argc >= 4)
        return press(acc.get(), argv[3]);
    if (verb == L"states" && argc >= 4)
        return states(window, acc.get(), _wtoi(argv[3]));
    print(L"unknown command");
    return 2;
}
