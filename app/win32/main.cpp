// vctool.exe: the status tool as one native window on the real Windows service manager.
#include "platform/win32/SystemLibrary.h"
#include "platform/win32/Win32CodePage.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32FormHost.h"
#include "platform/win32/Win32ServiceApi.h"
#include "platform/win32/Win32SettingsStore.h"
#include "platform/win32/Win32WindowManager.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"
#include "window/frmVctool.h"
#include "window/frmVctoolDesign.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // First of all, before COM, a window or anything else that may load a DLL: an elevated
    // program must never load one from the folder it was started from.
    vc::win32::restrictDllSearchToSystem();
    vc::win32::Win32ServiceApi api;
    vc::NTServiceControl service(api);
    vc::Install install(api);
    vc::win32::Win32WindowManager windows;
    vc::win32::Win32SettingsStore settings;
    vc::win32::Win32FileSystem files;
    vc::win32::Win32CodePage codePage;
    vc::win32::Win32FormHost host(vc::frmVctoolDesign(), instance);
    vc::frmVctool form(host, windows, service, install, settings, files, codePage);
    // The window has no taskbar button, so it must never start minimised or hidden.
    return host.run(form, SW_SHOWNORMAL);
}
