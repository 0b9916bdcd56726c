// A shortcut as Windows reads it, for the installer's end-to-end run: loads a .lnk through the
// shell's IShellLink, as Explorer and the Start menu do, and prints what it holds, one a line,
// in UTF-8:
//   target C:\Program Files\...\vctool.exe
//   folder C:\Program Files\...          (the working folder)
//   icon C:\Windows\Installer\...\app.ico,0
//   description ...
//   vc_shortcut_probe FILE.lnk       exit 0; 2 when FILE cannot be read as a shortcut
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <string>

namespace {

struct Release {
    void operator()(IUnknown* p) const { p->Release(); }
};
template <class T> using Com = std::unique_ptr<T, Release>;

void print(const wchar_t* label, const std::wstring& text) {
    const std::wstring line = std::wstring(label) + L" " + text + L"\n";
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(),
                          size, nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

int probe(const wchar_t* file) {
    IShellLinkW* raw = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IShellLinkW, reinterpret_cast<void**>(&raw))))
        return 2;
    Com<IShellLinkW> link(raw);
    IPersistFile* rawFile = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&rawFile))))
        return 2;
    Com<IPersistFile> persist(rawFile);
    if (FAILED(persist->Load(file, STGM_READ)))
        return 2;

    wchar_t text[MAX_PATH * 2] = {};
    // The path as stored: SLGP_RAWPATH leaves environment strings unexpanded, as written.
    if (FAILED(link->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH)))
        return 2;
    print(L"target", text);
    text[0] = L'\0';
    link->GetWorkingDirectory(text, MAX_PATH * 2);
    print(L"folder", text);
    text[0] = L'\0';
    int index = 0;
    link->GetIconLocation(text, MAX_PATH * 2, &index);
    print(L"icon", std::wstring(text) + L"," + std::to_wstring(index));
    text[0] = L'\0';
    link->GetDescription(text, MAX_PATH * 2);
    print(L"description", text);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: vc_shortcut_probe FILE.lnk\n", stderr);
        return 2;
    }
    // Lines end in LF alone, as the scripts that read them expect.
    _setmode(_fileno(stdout), _O_BINARY);
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    const int rc = probe(argv[1]);
    ::CoUninitialize();
    return rc;
}
