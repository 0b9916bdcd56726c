// The per-user settings on Windows: REG_SZ values under
// HKEY_CURRENT_USER\Software\<application>\<section>, read only.
#pragma once

#include "platform/SettingsStore.h"

namespace vc::win32 {

class Win32SettingsStore final : public SettingsStore {
public:
    // The default when the key or the value is absent, or the value is not a string.
    std::u16string GetSetting(const std::u16string& application, const std::u16string& section,
                              const std::u16string& key,
                              const std::u16string& defaultValue) const override;
};

} // namespace vc::win32
