// The Linux settings file: sections, keys, values and comments as the tool reads them.
#include "platform/posix/IniSettingsStore.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vc {
namespace {

using namespace std::string_literals;

struct IniCase {
    const char* name;
    std::string content;
    std::u16string key;
    std::optional<std::u16string> expected;
};

std::ostream& operator<<(std::ostream& os, const IniCase& c) {
    return os << c.name;
}

class IniReader : public testing::TestWithParam<IniCase> {};

// findIniValue reads raw file content for the key in section Options; nullopt means no entry,
// while an entry with nothing after = gives an empty string.
TEST_P(IniReader, FindsTheValueAsWindowsProfileFunctionsWould) {
    const IniCase& c = GetParam();
    EXPECT_EQ(findIniValue(c.content, u"Options", c.key), c.expected);
}

// As the rows show, section and key match without regard to case, blanks around names and values
// are trimmed, only lines starting with ; or # are comments, the first entry in the first Options
// section wins, a malformed header ends the section, and bytes are read as UTF-8 with a BOM
// skipped and invalid bytes replaced by U+FFFD.
const IniCase kIniCases[] = {
    {"backslashes_kept", "[Options]\nLFOLDER=C:\\Lang\\\nLanguage=French\n", u"LFOLDER",
     u"C:\\Lang\\"},
    {"crlf_lines", "[Options]\r\nLanguage=French\r\nLFOLDER=x\r\n", u"Language", u"French"},
    {"key_without_case", "[Options]\nLANGUAGE=French\n", u"language", u"French"},
    {"section_without_case", "[oPTIONS]\nLanguage=French\n", u"Language", u"French"},
    {"blanks_around_equals_trimmed", "[Options]\n  Language \t=   French Canadian \t \r\n",
     u"Language", u"French Canadian"},
    {"blanks_inside_brackets", "[ Options ]\nLanguage=French\n", u"Language", u"French"},
    {"comment_lines_ignored",
     "[Options]\n;Language=German\n  # Language=Russian\nLanguage=French\n", u"Language",
     u"French"},
    {"semicolon_inside_value_kept", "[Options]\nLanguage=French ; really\n", u"Language",
     u"French ; really"},
    {"equals_inside_value_kept", "[Options]\nLFOLDER=a=b\n", u"LFOLDER", u"a=b"},
    {"other_section_first", "[Other]\nLanguage=German\n[Options]\nLanguage=French\n", u"Language",
     u"French"},
    {"only_in_other_section", "[Options]\nLFOLDER=x\n[Other]\nLanguage=German\n", u"Language",
     std::nullopt},
    {"before_any_section", "Language=German\n[Options]\nLFOLDER=x\n", u"Language", std::nullopt},
    {"absent", "[Options]\nLFOLDER=x\n", u"Language", std::nullopt},
    {"empty_file", "", u"Language", std::nullopt},
    {"empty_value_is_a_value", "[Options]\nLanguage=\n", u"Language", u""},
    {"first_of_two_entries", "[Options]\nLanguage=French\nLanguage=German\n", u"Language",
     u"French"},
    {"only_first_section_of_a_name", "[Options]\nLFOLDER=x\n[Options]\nLanguage=German\n",
     u"Language", std::nullopt},
    {"utf8_value", "[Options]\nLanguage=Fran\xC3\xA7\x61is\nLFOLDER=/home/\xD0\xB8\n", u"Language",
     u"Fran\u00E7ais"},
    {"utf8_bom_skipped", "\xEF\xBB\xBF[Options]\nLanguage=French\n", u"Language", u"French"},
    {"invalid_utf8_replaced", "[Options]\nLanguage=Fr\xE7nch\n", u"Language", u"Fr\uFFFDnch"},
    {"no_final_line_end", "[Options]\nLanguage=French", u"Language", u"French"},
    {"cut_off_mid_value", "[Options]\nLanguage=Fre", u"Language", u"Fre"},
    {"line_without_equals_passed_over", "[Options]\nLanguage\nLanguage=French\n", u"Language",
     u"French"},
    {"key_with_inner_space_differs", "[Options]\nLang uage=German\n", u"Language", std::nullopt},
    {"garbage_read_as_far_as_it_goes",
     "\x01\x02garbage\n\0\0\n[broken\nLanguage=German\n[Options]\nLanguage=French\n"s, u"Language",
     u"French"},
    {"broken_header_ends_the_section", "[Options]\nLanguage=French\n[broken\nLFOLDER=x\n",
     u"LFOLDER", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, IniReader, testing::ValuesIn(kIniCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
public:
    // The old value is copied at once, because the pointer getenv returns may be invalidated by
    // the setenv or unsetenv that follows.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        // A null value means the variable is unset for the scope, which is how the unset case is
        // tested.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // name_ is kept as a pointer, not copied, so the name must outlive the object, as the string
    // literals used here do.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(IniSettingsStore, ConfigHomeFollowsXdgAndFallsBackToDotConfig) {
    // HOME is fixed so the fallback can be compared exactly: /home/someone followed by /.config.
    const ScopedEnv home("HOME", "/home/someone");
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/elsewhere/config");
        EXPECT_EQ(IniSettingsStore::configHomeFromEnvironment(), "/elsewhere/config");
    }
    // An unset, empty or relative XDG_CONFIG_HOME is ignored in favour of the fallback; the cast
    // lets nullptr sit in one initializer list with the string literals.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        const ScopedEnv xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(IniSettingsStore::configHomeFromEnvironment(), "/home/someone/.config")
            << (ignored ? ignored : "(unset)");
    }
}

TEST(IniSettingsStore, ReadsTheProductsSettingsFile) {
    const test::TempDir config;
    config.write("Parlavo/settings.ini",
                 "; written by the product\r\n[Options]\r\nLFOLDER = /opt/parlavo/lang\r\n"
                 "Language=French\r\n");
    // The temporary folder serves as the config home, so each application's file is
    // folder/application/settings.ini, as the first check confirms.
    const IniSettingsStore store(config.path().string());

    EXPECT_EQ(store.settingsPath(u"Parlavo"), (config / "Parlavo/settings.ini").string());
    // The blanks around = in the file are trimmed from the value, and the CRLF line ends and the
    // leading comment line do not disturb the lookup.
    EXPECT_EQ(store.GetSetting(u"Parlavo", u"Options", u"LFOLDER", u""), u"/opt/parlavo/lang");
    EXPECT_EQ(store.GetSetting(u"Parlavo", u"Options", u"Language", u"English"), u"French");
    // A missing key, section or application file each gives the caller's default, not an empty
    // string.
    EXPECT_EQ(store.GetSetting(u"Parlavo", u"Options", u"Missing", u"dflt"), u"dflt");
    EXPECT_EQ(store.GetSetting(u"Parlavo", u"Other", u"Language", u"English"), u"English");
    EXPECT_EQ(store.GetSetting(u"Elsewhere", u"Options", u"Language", u"English"), u"English");
}

TEST(IniSettingsStore, UnreadableFilesAndOddNamesGiveTheDefault) {
    const test::TempDir config;
    // A folder named settings.ini cannot be read as a file, so that application gets the default.
    std::filesystem::create_directories(config / "Folder/settings.ini"); // a folder, not a file
    // This file holds the right entry followed by 1 << 20 semicolons, 1,048,576 bytes; the loop
    // below expects the default for it, so a file of this size is not read.
    config.write("Huge/settings.ini", "[Options]\nLanguage=French\n" + std::string(1 << 20, ';'));
    config.write("Parlavo/settings.ini", "[Options]\nLanguage=French\n");
    const IniSettingsStore store(config.path().string());

    // Parlavo/settings.ini does hold French, yet the empty name, the dot segments and the names
    // that pass through .. to reach it all give the default.
    for (const std::u16string application :
         {u"Folder", u"Huge", u"", u".", u"..", u"Parlavo/..", u"../Parlavo"}) {
        EXPECT_EQ(store.GetSetting(application, u"Options", u"Language", u"English"), u"English");
    }
    // An empty config home reads no file at all.
    const IniSettingsStore nowhere("");
    EXPECT_EQ(nowhere.GetSetting(u"Parlavo", u"Options", u"Language", u"English"), u"English");
}

} // namespace
} // namespace vc
