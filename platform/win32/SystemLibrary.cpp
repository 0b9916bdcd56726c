// DLLs loaded from the system folder only, and the process's DLL search narrowed to it.
#include "platform/win32/SystemLibrary.h"

#include <cwchar>
#include <string>

namespace vc::win32 {

namespace {

HMODULE loadFromSystemFolder(const wchar_t* fileName) {
    if (!fileName || !*fileName || std::wcspbrk(fileName, L"\\/:") != nullptr)
        return nullptr;
    if (HMODULE module = ::LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        return module;
    // A Windows 7 without KB2533623 refuses the flag: name the file in full instead, and have
    // its own dependencies looked for beside it rather than beside the program.
    if (::GetLastError() != ERROR_INVALID_PARAMETER)
        return nullptr;
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    std::wstring path(folder, length);
    path += L'\\';
    path += fileName;
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace

SystemLibrary::SystemLibrary(const wchar_t* fileName) : module_(loadFromSystemFolder(fileName)) {}

bool restrictDllSearchToSystem() {
    // Reached by name: a direct import would keep the program from starting where it is missing.
    const SystemLibrary kernel(L"kernel32.dll");
    if (const auto setDefault =
            kernel.function<decltype(&::SetDefaultDllDirectories)>("SetDefaultDllDirectories");
        setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return true;
    // At least the current folder out of the search (the program's own folder stays first).
    ::SetDllDirectoryW(L"");
    return false;
}

} // namespace vc::win32
