// The labels' tooltips: one comctl32 tooltip control, made on the first mouse move.
#include "platform/win32/Win32Tooltips.h"

#include "platform/win32/WideText.h"

#include <commctrl.h>

#include <string>

namespace vc::win32 {

void Tooltips::mouseMoved(HWND owner, HINSTANCE instance, std::vector<ControlState>& controls,
                          UINT message, WPARAM wParam, LPARAM lParam) {
    // Once a tooltip control exists, or one creation attempt has been made, later moves return
    // here: the TTF_SUBCLASS tools watch the owner window themselves from then on.
    if (tips_ || tried_)
        return;
    create(owner, instance, controls);
    if (!tips_)
        return;
    // The move that caused creation is relayed by hand, since the new tools only see later
    // messages; the time comes from GetMessageTime so the relayed MSG carries the time of the
    // message being handled.
    MSG current{owner, message, wParam, lParam, 0, {}};
    current.time = static_cast<DWORD>(::GetMessageTime());
    ::SendMessageW(tips_.get(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&current));
}

void Tooltips::create(HWND owner, HINSTANCE instance, std::vector<ControlState>& controls) {
    if (tried_ || !owner)
        return;
    // Set before anything can fail, so a missing library or a failed init is not retried on every
    // mouse move; tips_ then stays empty and sync returns at once.
    tried_ = true;
    // The manifest's common controls 6 still come from the side-by-side store.
    commonControls_ = SystemLibrary(L"comctl32.dll");
    using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = commonControls_.function<Init>("InitCommonControlsEx");
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    if (!init || !init(&classes))
        return;
    tips_.reset(::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                  instance, nullptr));
    // Only labels get a tool, and sync skips those whose tooltip text is empty.
    for (auto& c : controls)
        if (c.design->kind == ControlKind::Label)
            sync(owner, c);
}

void Tooltips::sync(HWND owner, ControlState& c) {
    if (!tips_)
        return;
    std::wstring text = toWide(c.toolTip);
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = owner;
    // The control id names the tool in every later add, move, update or delete, so it must stay
    // the same for the label's lifetime.
    info.uId = static_cast<UINT_PTR>(c.design->id);
    info.rect = c.box;
    // text only has to outlive the sends below, which SendMessageW finishes before returning.
    info.lpszText = text.data();
    const auto send = [&](UINT message) {
        return ::SendMessageW(tips_.get(), message, 0, reinterpret_cast<LPARAM>(&info));
    };
    // hasTool is cleared even when no tool was ever added, so a label whose text becomes empty
    // ends up with no tool.
    if (text.empty()) {
        if (c.hasTool)
            send(TTM_DELTOOLW);
        c.hasTool = false;
    } else if (!c.hasTool) {
        // hasTool records only an accepted add, so a refused add is tried again on the next sync.
        c.hasTool = send(TTM_ADDTOOLW) != FALSE;
    } else {
        // An existing tool gets its rectangle and its text refreshed on every sync, which covers a
        // moved box and changed text alike.
        send(TTM_NEWTOOLRECTW);
        send(TTM_UPDATETIPTEXTW);
    }
}

} // namespace vc::win32
