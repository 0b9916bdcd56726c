// The per-user settings under HKCU\Software and the ANSI code page, on the real registry and
// MultiByteToWideChar.
#include "platform/win32/Win32CodePage.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32SettingsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vc::win32::UniqueRegKey;

// A settings application of the test's own, removed before and after.
class Settings : public ::testing::Test {
protected:
    static constexpr wchar_t kApp[] = L"Software\\VCTool UI Test";

    // Deleting the tree before creating it clears anything an interrupted earlier run left behind,
    // so every case starts from an Options key with no values; the test's handle needs only
    // KEY_SET_VALUE because the store does all the reading.
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kApp);
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kApp) + L"\\Options").c_str(),
                                    0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        options.reset(key);
    }
    void TearDown() override {
        options.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kApp);
    }
    void setString(const wchar_t* name, const std::wstring& value) {
        // The byte count includes the terminating NUL that REG_SZ data carries; for "French" that
        // is (6 + 1) * 2 = 14 bytes, and for the empty string it is 2.
        ASSERT_EQ(::RegSetValueExW(options.get(), name, 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // Every read names the application whose key SetUp created and passes "<default>", so a case
    // that expects "<default>" shows the store found no string value there.
    std::u16string get(const std::u16string& section, const std::u16string& key) {
        return store.GetSetting(u"VCTool UI Test", section, key, u"<default>");
    }

    UniqueRegKey options;
    vc::win32::Win32SettingsStore store;
};

TEST_F(Settings, ReadsStringValuesAndFallsBackToTheDefault) {
    // 5000 wide characters come to 10002 bytes with the terminator, far past MAX_PATH, so the
    // store has to read values longer than a small fixed buffer.
    const std::wstring longValue(5000, L'x');
    setString(L"Language", L"French");
    setString(L"LFOLDER", L"C:\\Program Files\\Parlavo\\lang");
    setString(L"Empty", L"");
    setString(L"Long", longValue);
    setString(L"Unicode", L"\u0420\u0443\u0441\u0441\u043A\u0438\u0439");
    // A REG_DWORD under a name the store is asked for: the expected answer is the default, not a
    // text form of 7.
    const DWORD number = 7;
    ASSERT_EQ(::RegSetValueExW(options.get(), L"Number", 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);

    const struct {
        const char16_t* section;
        const char16_t* key;
        std::u16string want;
    } cases[] = {
        {u"Options", u"Language", u"French"},
        {u"options", u"language", u"French"}, // the registry ignores case
        {u"Options", u"LFOLDER", u"C:\\Program Files\\Parlavo\\lang"},
        {u"Options", u"Empty", u""},
        {u"Options", u"Long", std::u16string(5000, u'x')},
        {u"Options", u"Unicode", u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
        {u"Options", u"Missing", u"<default>"},
        {u"Other", u"Language", u"<default>"},
        {u"Options", u"Number", u"<default>"},
    };
    // The key is narrowed one code unit at a time for the failure message; every key in the table
    // is ASCII, so the narrowing is exact.
    for (const auto& c : cases)
        EXPECT_EQ(get(c.section, c.key), c.want)
            << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
}

TEST_F(Settings, ANameWithANulReadsNothing) {
    setString(L"Language", L"French");
    // The length 10 keeps the NUL and the 'x' inside the name, and the expected default shows the
    // store does not stop at the NUL and read "Language".
    EXPECT_EQ(get(u"Options", std::u16string(u"Language\0x", 10)), u"<default>");
    EXPECT_EQ(get(std::u16string(u"Options\0", 8), u"Language"), u"<default>");
}

// The cast keeps only the low eight bits of each value, so callers pass 0 to 255.
std::vector<std::byte> bytes(std::initializer_list<unsigned> values) {
    std::vector<std::byte> out;
    for (unsigned v : values)
        out.push_back(static_cast<std::byte>(v));
    return out;
}

TEST(CodePage, DecodesTheSystemsAnsiCodePage) {
    const vc::win32::Win32CodePage codePage;
    EXPECT_EQ(codePage.decode({}), u"");
    EXPECT_EQ(codePage.decode(bytes({'S', 't', 'o', 'p', '\r', '\n'})), u"Stop\r\n");
    // The ASCII bytes above decode the same in any ANSI code page, so those checks run everywhere;
    // the bytes below only mean something under 1252.
    if (::GetACP() != 1252)
        GTEST_SKIP() << "the remaining bytes are Western European (1252); this system uses "
                     << ::GetACP();
    // e acute, the euro sign, a curly quote; 0x81 is left undefined by 1252 and still decodes.
    EXPECT_EQ(codePage.decode(bytes({'A', 'r', 'r', 0xEA, 't', 'e', 'r', ' ', 0x80, 0x92, 0x81})),
              u"Arr\u00EAter \u20AC\u2019\u0081");
    // A byte order mark is three ordinary characters here.
    EXPECT_EQ(codePage.decode(bytes({0xEF, 0xBB, 0xBF, 'x'})), u"\u00EF\u00BB\u00BFx");
}

} // namespace
