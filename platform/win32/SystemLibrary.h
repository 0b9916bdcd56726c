// DLLs from the system folder only. The tool runs elevated, often from a folder that others can
// write; a DLL looked for by name would be found there first and run with the tool's rights.
#pragma once

#include "platform/win32/Win32Handles.h"

#include <type_traits>

namespace vc::win32 {

struct ModuleTraits {
    using Value = HMODULE;
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { ::FreeLibrary(v); }
};

// One DLL of the system folder, loaded by its file name and freed with this object.
class SystemLibrary {
public:
    SystemLibrary() = default;
    // fileName is a bare name ("oleacc.dll"); a name with a path loads nothing.
    explicit SystemLibrary(const wchar_t* fileName);

    explicit operator bool() const { return static_cast<bool>(module_); }
    HMODULE get() const { return module_.get(); }

    // A function of the DLL as the type the caller declares it; null when it has none.
    template <typename Fn> Fn function(const char* name) const {
        static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>);
        if (!module_)
            return nullptr;
        return reinterpret_cast<Fn>(
            reinterpret_cast<void (*)()>(::GetProcAddress(module_.get(), name)));
    }

private:
    UniqueHandle<ModuleTraits> module_;
};

// Narrows every later DLL search of the process to the system folder, the system's own loads
// included (user32 loading uxtheme, COM loading a server by name). The first thing the program
// does. False on a Windows 7 without update KB2533623: there the current folder alone leaves the
// search, and SystemLibrary still loads by full path.
bool restrictDllSearchToSystem();

} // namespace vc::win32
