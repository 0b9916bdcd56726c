// The per-user application settings, read only: application, section, key, and a default.
#pragma once

#include <string>

namespace vc {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::u16string GetSetting(const std::u16string& application,
                                      const std::u16string& section, const std::u16string& key,
                                      const std::u16string& defaultValue) const = 0;
};

} // namespace vc
