// The product's per-user settings from HKEY_CURRENT_USER, read-only.
#include "platform/win32/Win32SettingsStore.h"

#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

#include <string>

namespace vc::win32 {

std::u16string Win32SettingsStore::GetSetting(const std::u16string& application,
                                              const std::u16string& section,
                                              const std::u16string& key,
                                              const std::u16string& defaultValue) const {
    // A NUL inside a name would cut it short and read some other value.
    for (const auto* name : {&application, &section, &key})
        if (name->find(u'\0') != std::u16string::npos)
            return defaultValue;
    const std::wstring subKey = L"Software\\" + toWide(application) + L"\\" + toWide(section);
    const std::wstring value = toWide(key);

    // The value may change between asking its size and reading it: ask again when it grew.
    std::wstring data;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        const LSTATUS status =
            ::RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr,
                           data.empty() ? nullptr : data.data(), &bytes);
        if (status == ERROR_SUCCESS && !data.empty()) {
            // The byte count includes the terminating NUL that RegGetValue guarantees.
            data.resize(bytes / sizeof(wchar_t));
            while (!data.empty() && data.back() == L'\0')
                data.pop_back();
            return fromWide(data);
        }
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
            return defaultValue;
        data.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    }
    return defaultValue;
}

} // namespace vc::win32
