// A DLL that an attacker would plant beside an elevated program, under the name of a system DLL:
// when it is loaded it leaves a mark, C:\dll-marks\<its file name>.loaded, and does nothing else.
// Built once and copied under each name that the end-to-end test plants.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(self, path, MAX_PATH);
    const char* name = path;
    for (DWORD i = 0; i < length; ++i)
        if (path[i] == '\\')
            name = path + i + 1;
    ::CreateDirectoryA("C:\\dll-marks", nullptr);
    char mark[MAX_PATH + 32] = "C:\\dll-marks\\";
    ::lstrcatA(mark, name);
    ::lstrcatA(mark, ".loaded");
    const HANDLE file = ::CreateFileA(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return TRUE;
}
