// The per-user settings store on Linux: one INI file per application,
// $XDG_CONFIG_HOME/<application>/settings.ini (~/.config when that variable is unset).
//
// The file is UTF-8. Sections and keys are matched without regard to case; values are kept as
// written (backslashes included) with the white space around them removed, as Windows' profile
// functions read them. Lines end in LF or CR LF; lines starting with ';' or '#' are comments.
// The file is read afresh on every call, as the profile functions do.
#pragma once

#include "platform/SettingsStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace vc {

// The value of key in the first section named section; none when either is absent.
// A malformed file is read as far as it goes: lines that are neither a section, a key nor a
// comment are passed over, and a broken section header ends the section before it.
std::optional<std::u16string> findIniValue(std::string_view content, std::u16string_view section,
                                           std::u16string_view key);

class IniSettingsStore final : public SettingsStore {
public:
    // configHome: the folder holding one sub-folder per application.
    explicit IniSettingsStore(std::string configHome);

    // $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; empty when neither
    // can be found.
    static std::string configHomeFromEnvironment();

    // The file the given application's settings are read from; empty for a name that cannot be
    // a single folder name.
    std::string settingsPath(const std::u16string& application) const;

    std::u16string GetSetting(const std::u16string& application, const std::u16string& section,
                              const std::u16string& key,
                              const std::u16string& defaultValue) const override;

private:
    std::string configHome_;
};

} // namespace vc
