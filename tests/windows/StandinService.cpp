// A stand-in for the real service program, for tests only: an own-process Windows service that
// goes through start pending to running and, when told to stop, through stop pending to stopped.
//
//   vc_standin.exe [--slow-ms N]
//
// --slow-ms N keeps each pending phase for N milliseconds so that tests can see it. The option
// may sit in the service's program path or come as a start argument; a start argument wins.
#include "platform/win32/Win32Handles.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

using vc::win32::UniqueKernelHandle;

struct Options {
    DWORD slowMs = 0;
};

void parseOptions(int argc, wchar_t** argv, Options& options) {
    for (int i = 0; i + 1 < argc; ++i) {
        if (std::wcscmp(argv[i], L"--slow-ms") == 0)
            options.slowMs = static_cast<DWORD>(std::wcstoul(argv[i + 1], nullptr, 10));
    }
}

Options g_options;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
HANDLE g_stopRequested = nullptr;
DWORD g_checkPoint = 0;

void report(DWORD state, DWORD waitHint) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // Like most services, it takes a stop only once it runs.
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = NO_ERROR;
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    status.dwCheckPoint = pending ? ++g_checkPoint : 0;
    status.dwWaitHint = pending ? waitHint : 0;
    ::SetServiceStatus(g_statusHandle, &status);
}

DWORD WINAPI handler(DWORD control, DWORD, LPVOID, LPVOID) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        report(SERVICE_STOP_PENDING, g_options.slowMs + 1000);
        ::SetEvent(g_stopRequested);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI serviceMain(DWORD argc, LPWSTR* argv) {
    parseOptions(static_cast<int>(argc), argv, g_options);
    g_statusHandle = ::RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", handler, nullptr);
    if (!g_statusHandle)
        return;
    report(SERVICE_START_PENDING, g_options.slowMs + 1000);
    ::Sleep(g_options.slowMs);
    report(SERVICE_RUNNING, 0);
    ::WaitForSingleObject(g_stopRequested, INFINITE);
    ::Sleep(g_options.slowMs);
    report(SERVICE_STOPPED, 0);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    parseOptions(argc, argv, g_options);
    const UniqueKernelHandle stopRequested(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopRequested)
        return 1;
    g_stopRequested = stopRequested.get();

    // An own-process service: the dispatcher runs whichever entry the table holds.
    wchar_t name[] = L"";
    const SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(table)) {
        const DWORD error = ::GetLastError();
        std::fwprintf(stderr,
                      L"vc_standin: a test stand-in service, started by the service "
                      L"manager only (error %lu)\n",
                      error);
        return 2;
    }
    return 0;
}
