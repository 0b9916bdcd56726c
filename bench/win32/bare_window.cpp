// The yardstick for vctool.exe's idle cost: a bare Win32 popup of the same size with one 800 ms
// timer whose tick does nothing, and nothing else. Built with VC_BARE_POLL_SERVICE, each tick
// also makes the two service manager requests that every poll of the tool makes (is the service
// there; what is its state), each with its own manager and service handles.
#include <windows.h>

namespace {

#ifdef VC_BARE_POLL_SERVICE
void pollService() {
    for (int request = 0; request < 2; ++request) {
        SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (!manager)
            continue;
        if (SC_HANDLE service = ::OpenServiceA(manager, "ParlavoVC", SERVICE_QUERY_STATUS)) {
            SERVICE_STATUS status{};
            if (request == 1)
                ::QueryServiceStatus(service, &status);
            ::CloseServiceHandle(service);
        }
        ::CloseServiceHandle(manager);
    }
}
#else
void pollService() {}
#endif

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        pollService();
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    pollService();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"BareWindow";
    if (!::RegisterClassExW(&wc))
        return 1;
    HWND hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"Bare window", WS_POPUP, 300,
                                  0, 249, 301, nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return 1;
    ::SetTimer(hwnd, 1, 800, nullptr);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
