// The end-to-end test's control: loads a DLL by its bare name, as a program that does not
// restrict its search does, so that a planted copy beside it is found. Exit code 0 when loaded.
//   vc_load_by_name.exe NAME.dll
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    return argc == 2 && ::LoadLibraryW(argv[1]) != nullptr ? 0 : 1;
}
