// The Linux code pages through iconv, on the bytes Windows maps and iconv refuses.
#include "platform/posix/IconvCodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace vc {
namespace {

// Builds a new IconvCodePage for each call, so every case also exercises lookup from the name; the
// bytes are viewed as std::byte without a copy.
std::u16string decode(const std::string& codePage, std::string_view bytes) {
    const IconvCodePage page(codePage);
    return page.decode(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

struct DecodeCase {
    const char* name;
    const char* codePage;
    std::string bytes;
    std::u16string expected;
};

// Lets gtest print a failing case by its name instead of its raw fields.
std::ostream& operator<<(std::ostream& os, const DecodeCase& c) {
    return os << c.name;
}

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesWhatWindowsGives) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decode(c.codePage, c.bytes), c.expected);
}

using namespace std::string_literals;

// Each row gives the case name, the code page name passed to the constructor, the raw input, and
// the UTF-16 text expected. Rows with the s suffix keep their embedded NUL, which a plain literal
// turned into std::string would cut off at.
const DecodeCase kDecodeCases[] = {
    // windows-1252, the default.
    {"cp1252_accents", "windows-1252", "Arr\xEAter D\xE9marrer", u"Arr\u00EAter D\u00E9marrer"},
    {"cp1252_c1_range", "windows-1252", "\x80\x96\x9F", u"\u20AC\u2013\u0178"},
    {"cp1252_undefined_bytes", "windows-1252", "a\x81\x8D\x8F\x90\x9Dz",
     u"a\u0081\u008D\u008F\u0090\u009Dz"},
    {"cp1252_bom_is_three_characters", "windows-1252", "\xEF\xBB\xBFheading\r\n",
     u"\u00EF\u00BB\u00BFheading\r\n"},
    {"cp1252_nul_and_line_ends_kept", "windows-1252", "a\0b\r\nc\rd\n"s, u"a\0b\r\nc\rd\n"s},
    {"cp1252_by_other_names", "CP1252", "\xE9\x81", u"\u00E9\u0081"},
    {"cp1252_by_number", "1252", "\xE9\x81", u"\u00E9\u0081"},
    {"empty", "windows-1252", "", u""},
    // windows-1251.
    {"cp1251_russian", "windows-1251", "\xCF\xF3\xF1\xEA \xD1\xF2\xEE\xEF \xA8\xB8",
     u"\u041F\u0443\u0441\u043A \u0421\u0442\u043E\u043F \u0401\u0451"},
    {"cp1251_euro_and_undefined", "windows-1251", "\x88\x98", u"\u20AC\u0098"},
    {"cp1251_by_cp_name", "cp1251", "\xC4\xE0", u"\u0414\u0430"},
    // CP932 (Windows' Shift JIS).
    {"cp932_kana_and_kanji", "CP932", "\x82\xA0\x93\xFA\x96\x7B\xB1", u"\u3042\u65E5\u672C\uFF71"},
    {"cp932_backslash_and_tilde_stay_ascii", "CP932", "C:\\lang\\~1", u"C:\\lang\\~1"},
    {"cp932_truncated_lead_at_end", "CP932", "ab\x82", u"ab\u30FB"},
    {"cp932_broken_lead_keeps_the_line_end", "CP932", "x\x82\r\ny", u"x\u30FB\r\ny"},
    {"cp932_invalid_trail", "CP932", "\x81\x20!", u"\u30FB !"},
    {"cp932_single_bytes_windows_maps", "CP932", "\x80\xA0\xFD\xFE\xFF",
     u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
    {"cp932_by_shift_jis_name", "Shift_JIS", "\\\x82\xA0", u"\\\u3042"},
    {"cp932_by_windows_name", "windows-932", "\x82\xA0", u"\u3042"},
    // Names that are no ANSI code page fall back to windows-1252.
    {"unknown_name", "klingon-1", "\xE9\x81", u"\u00E9\u0081"},
    {"empty_name", "", "\xE9\x81", u"\u00E9\u0081"},
    {"utf16_is_no_ansi_code_page", "UTF-16LE", "ab\xE9", u"ab\u00E9"},
};

// The generator uses each row's name as the test suffix, so names must be unique and made only of
// letters, digits and underscores, as these are.
INSTANTIATE_TEST_SUITE_P(Table, Decoding, testing::ValuesIn(kDecodeCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(IconvCodePage, NamesWhatItUses) {
    // iconvName reports the converter a name resolved to: several spellings of one code page give
    // one name, and an unknown name gets the windows-1252 converter.
    EXPECT_EQ(IconvCodePage("windows-1252").iconvName(), "WINDOWS-1252");
    EXPECT_EQ(IconvCodePage("windows-1251").iconvName(), "CP1251");
    EXPECT_EQ(IconvCodePage("shift_jis").iconvName(), "CP932");
    EXPECT_EQ(IconvCodePage("65001").iconvName(), "UTF-8");
    EXPECT_EQ(IconvCodePage("nonsense").iconvName(), "WINDOWS-1252");
}

// Exactly the names that would not get the fallback.
TEST(IconvCodePage, KnowsTheNamesItCanUse) {
    // knows() is true only for names that resolve without the fallback; UTF-16LE and the empty
    // name count as unknown even though decoding with them still gives text through the fallback,
    // as the table shows.
    for (const char* name : {"windows-1252", "1251", "CP1250", "shift_jis", "65001", "ISO-8859-2"})
        EXPECT_TRUE(IconvCodePage::knows(name)) << name;
    for (const char* name : {"klingon", "klingon-1", "", "UTF-16LE", "CHAR"})
        EXPECT_FALSE(IconvCodePage::knows(name)) << name;
}

// Every byte of a single-byte code page is one character; none is dropped or fails.
TEST(IconvCodePage, EveryByteOfASingleByteCodePageIsOneCharacter) {
    // Every byte value appears once, in order, so a result of exactly 256 units shows that no byte
    // was dropped, merged or expanded.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (const char* codePage : {"windows-1250", "windows-1251", "windows-1252", "windows-1253",
                                 "windows-1254", "windows-1257"}) {
        const std::u16string text = decode(codePage, all);
        ASSERT_EQ(text.size(), 256u) << codePage;
        // Only the lower half is checked value by value, because those bytes map to themselves in
        // each of these pages while the upper half differs from page to page.
        for (int b = 0; b < 128; ++b)
            EXPECT_EQ(text[b], static_cast<char16_t>(b)) << codePage;
    }
}

// Long input goes through iconv in pieces; nothing may be lost or doubled at the seams.
TEST(IconvCodePage, LongInputDecodesWhole) {
    std::string bytes;
    std::u16string expected;
    for (int i = 0; i < 30000; ++i) {
        // Multiples of 7 win over multiples of 3: index 0 gives \x81, 3 gives \xE9, 21 gives \x81,
        // and 1 gives a.
        const char* piece = i % 7 == 0 ? "\x81" : i % 3 == 0 ? "\xE9" : "a";
        bytes += piece;
        expected += i % 7 == 0 ? u'\u0081' : i % 3 == 0 ? u'\u00E9' : u'a';
    }
    EXPECT_EQ(decode("windows-1252", bytes), expected);

    std::string kana;
    std::u16string kanaExpected;
    // 10001 pairs make 20002 bytes, and the lone lead byte appended after them makes 20003;
    // wherever the input is cut into pieces a pair may be split at a seam, and the cut-off tail
    // must still give exactly one U+30FB.
    for (int i = 0; i < 10001; ++i) {
        kana += "\x82\xA0";
        kanaExpected += u'\u3042';
    }
    kana += "\x82";
    kanaExpected += u'\u30FB';
    EXPECT_EQ(decode("CP932", kana), kanaExpected);
}

} // namespace
} // namespace vc
