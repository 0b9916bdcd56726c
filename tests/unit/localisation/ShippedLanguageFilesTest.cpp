// The language files shipped in lang/, read the way the tool reads them.
#include "localisation/LanguageStep.h"
#include "localisation/TextLookup.h"
#include "platform/Text.h"
#include "platform/posix/IconvCodePage.h"
#include "platform/posix/PosixFileSystem.h"

#include "RecordingLanguagePorts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vc {
namespace {

// Every English text the tool looks up.
const char16_t* const kKeys[] = {
    u"Voice Chat Server",
    u"Tool",
    u"Service",
    u"Status",
    u"Start",
    u"Stop",
    u"Restart",
    u"Running",
    u"Stopped",
    u"Unable to Start due to a dependency file missing. Please re-install Korrimat Tool",
    u"Problem in running Parlavo Korrimat Tool. Please re-install Korrimat Tool",
    u"Unable to Start: users who are not administrators can change the folder of Korrimat Tool. "
    u"Move Korrimat Tool to a protected folder such as Program Files, or have an administrator "
    u"restrict the folder",
};

// The language names both lang/<language>.txt and the Language setting, and codePage is the iconv
// name used to decode that file.
struct ShippedFile {
    const char* language;
    const char* codePage;
    const char16_t* stop; // what "Stop" must become: shows the code page is the right one
};

std::ostream& operator<<(std::ostream& os, const ShippedFile& f) {
    return os << f.language;
}

class ShippedLanguageFile : public testing::TestWithParam<ShippedFile> {};

// The raw bytes must use CR LF for every line end, including the last. The first line must hold no
// "=>", since the lookup never searches it.
TEST_P(ShippedLanguageFile, IsCrLfWithAHeadingFirst) {
    const std::string path = std::string(VC_LANG_DIR) + "/" + GetParam().language + ".txt";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << path;

    // If a CR is the last byte, bytes[i + 1] reads bytes[size()], which std::string gives as a
    // null character, so it is still reported as a lone CR.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last line ends in CR LF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            EXPECT_EQ(bytes[i + 1], '\n') << "lone CR at byte " << i;
        }
        if (bytes[i] == '\n') {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
        }
    }
    // When there is no CR LF at all, find gives npos and the whole file counts as the first line.
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")).find("=>"), std::string::npos)
        << "the first line is never an entry";
}

// Loads the real folder through loadLanguage and the POSIX file system, then looks up every key
// the tool uses.
TEST_P(ShippedLanguageFile, TranslatesEveryKeyThroughTheLanguageStep) {
    const ShippedFile& f = GetParam();
    test::RecordingSettings settings;
    settings.options = {{u"LFOLDER", fromUtf8(VC_LANG_DIR)}, {u"Language", fromUtf8(f.language)}};
    PosixFileSystem files;
    const IconvCodePage codePage(f.codePage);

    const LanguageFields fields = loadLanguage(settings, files, codePage);
    // Without text, every lookup would just hand back its input.
    ASSERT_FALSE(fields.LanguageText.empty());

    for (const char16_t* key : kKeys) {
        // Spaces around the key: a found entry gives its translation without them, so even a
        // translation that equals the English word shows that the entry is there.
        const std::u16string padded = u" " + std::u16string(key) + u" ";
        // Passed as a copy, because lookupText may overwrite str1.
        std::u16string str1 = padded;
        const std::u16string shown = lookupText(fields.LanguageText, str1);
        EXPECT_NE(shown, padded) << toUtf8(key) << ": no entry";
        // The lookup returns its input for a translation that is empty or only spaces, so a found
        // entry must also show something.
        EXPECT_FALSE(trimSpaces(shown).empty()) << toUtf8(key);
        for (const char16_t c : shown) {
            // This rejects U+FFFD, C1 controls such as a wrong code page can give, and C0
            // controls. Because CR and LF are C0 controls, a translation that ran past its line
            // end fails here too.
            EXPECT_FALSE(c == 0xFFFD || (c >= 0x80 && c <= 0x9F) || c < 0x20)
                << toUtf8(key) << ": undecodable or control character U+" << std::hex
                << static_cast<int>(c);
        }
    }
    std::u16string stop = u"Stop";
    // For French and Russian the expected letters lie outside ASCII, so decoding with the wrong
    // code page gives other characters.
    EXPECT_EQ(toUtf8(lookupText(fields.LanguageText, stop)), toUtf8(f.stop));
}

INSTANTIATE_TEST_SUITE_P(Lang, ShippedLanguageFile,
                         testing::Values(ShippedFile{"French", "windows-1252", u"Arr\u00EAter"},
                                         ShippedFile{"German", "windows-1252", u"Stoppen"},
                                         ShippedFile{"Russian", "windows-1251",
                                                     u"\u0421\u0442\u043E\u043F"}),
                         [](const auto& param) { return std::string(param.param.language); });

} // namespace
} // namespace vc
