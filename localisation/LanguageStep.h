// The language step of the window's load event: reads the user's language settings, creates a
// missing language folder, and loads the matching language file.
#pragma once

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/SettingsStore.h"

#include <string>

namespace vc {

struct LanguageFields {
    std::u16string fpath;        // the language folder as read
    std::u16string LanguageName; // "English" when not set
    std::u16string LanguageText; // the loaded file's decoded text; empty when none
};

LanguageFields loadLanguage(const SettingsStore& settings, FileSystem& files,
                            const CodePage& codePage);

} // namespace vc
