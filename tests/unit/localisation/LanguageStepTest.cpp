// The language step on recorded ports: which settings are read, which folder made, which file
// found and read, and what is decoded.
#include "localisation/LanguageStep.h"

#include "RecordingLanguagePorts.h"
#include "localisation/TextLookup.h"
#include "platform/Text.h"
#include "platform/posix/IconvCodePage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vc {
namespace {

// Every table case lists this folder. The recording file system builds a path as folder + '\' +
// name and logs only the name, so the expected opens are bare file names.
const std::u16string kFolder = u"C:\\Parlavo\\Lang";

// A small language file whose one entry tells which file it came from.
std::string fileSaying(const std::string& tag) {
    // The heading comes first because a lookup never finds an entry on the first line. The one
    // "Start=>" entry lets a check see which file's text was kept: looking up Start gives the tag.
    return "Heading\r\nStart=>" + tag + "\r\n";
}

// One file in the listing, with its raw bytes, which the step decodes through the code page.
struct ListedFile {
    std::u16string name;
    std::string bytes;
};

// One row of the table. It sets up a language setting and a folder listing, then gives the whole
// decoded text and the open calls expected.
struct StepCase {
    const char* name;
    std::optional<std::u16string> language; // none: the setting is absent
    std::vector<ListedFile> files;          // in listing order
    // The full decoded text of the file that was kept, not a looked-up entry; empty when no file
    // is kept or the kept one gave nothing.
    std::u16string expectedText;
    // The names passed to openRead, in call order; empty when no file was opened.
    std::vector<std::string> expectedOpens;
};

// Lets gtest name the case in failure messages instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const StepCase& c) {
    return os << c.name;
}

class LanguageStep : public testing::TestWithParam<StepCase> {};

TEST_P(LanguageStep, LoadsTheLastMatchingFileOnly) {
    const StepCase& c = GetParam();
    test::RecordingSettings settings;
    // LFOLDER is always set, and the folder exists (see below), so every case reaches the listing
    // instead of creating a folder.
    settings.options[u"LFOLDER"] = kFolder;
    // Leaving the key out makes GetSetting return the caller's default, which the settings test
    // shows is 'English'.
    if (c.language)
        settings.options[u"Language"] = *c.language;
    test::RecordingFileSystem files;
    // Inserted even when a case lists no files, so the folder counts as existing and is never
    // created.
    files.folders.insert(kFolder);
    for (const ListedFile& f : c.files)
        files.add(kFolder, f.name, f.bytes);
    // With windows-1252, each byte decodes to a fixed character, which the last table case relies
    // on.
    const IconvCodePage codePage("windows-1252");

    const LanguageFields fields = loadLanguage(settings, files, codePage);

    EXPECT_EQ(toUtf8(fields.fpath), toUtf8(kFolder));
    // An absent setting must come back as English.
    EXPECT_EQ(toUtf8(fields.LanguageName), toUtf8(c.language.value_or(u"English")));
    EXPECT_EQ(toUtf8(fields.LanguageText), toUtf8(c.expectedText));
    // The order matters: each matching file is opened in listing order, so a later match shows the
    // earlier text was replaced, not kept.
    EXPECT_EQ(files.opened(), c.expectedOpens);
    // The counter drops on close and also when a handle is destroyed unclosed. So 0 means no
    // handle is left alive, not that close was called.
    EXPECT_EQ(files.stillOpen(), 0);
    // The folder exists in every case, so nothing may be created.
    EXPECT_TRUE(files.created().empty());
}

// Taken together, the rows give the matching rule. The part of a name before its first dot must
// equal the setting exactly, with case and spaces. The part after must begin with txt in any case.
// Names without a dot never match. Only the name english.txt is refused, in any case, and the
// setting English reads no file at all. Every match replaces the text, so the last one in the
// listing decides, even when it is empty and never opened.
const StepCase kStepCases[] = {
    {"file_named_after_the_language",
     u"French",
     {{u"French.txt", fileSaying("A")}},
     fromUtf8(fileSaying("A")),
     {"French.txt"}},
    {"language_part_compared_with_case", u"French", {{u"french.txt", fileSaying("A")}}, u"", {}},
    {"ending_compared_without_case",
     u"French",
     {{u"French.TXT", fileSaying("A")}},
     fromUtf8(fileSaying("A")),
     {"French.TXT"}},
    {"later_backup_wins",
     u"French",
     {{u"French.txt", fileSaying("A")}, {u"French.txt.bak", fileSaying("B")}},
     fromUtf8(fileSaying("B")),
     {"French.txt", "French.txt.bak"}},
    {"listing_order_decides",
     u"French",
     {{u"French.txt.bak", fileSaying("B")}, {u"French.txt", fileSaying("A")}},
     fromUtf8(fileSaying("A")),
     {"French.txt.bak", "French.txt"}},
    {"later_empty_file_wins_unopened",
     u"French",
     {{u"French.txt", fileSaying("A")}, {u"French.txt.old", ""}},
     u"",
     {"French.txt"}},
    {"english_reads_nothing",
     u"English",
     {{u"English.txt", fileSaying("E")}, {u"French.txt", fileSaying("A")}},
     u"",
     {}},
    {"absent_language_is_english", std::nullopt, {{u"English.txt", fileSaying("E")}}, u"", {}},
    // A name that passes every other test: English reads no file at all.
    {"english_reads_not_even_a_backup",
     u"English",
     {{u"English.txt.bak", fileSaying("E")}},
     u"",
     {}},
    {"english_txt_never_a_candidate",
     u"english",
     {{u"english.txt", fileSaying("e")}, {u"ENGLISH.TXT", fileSaying("E")}},
     u"",
     {}},
    // Only that one name is refused, in any case: the language part here matches exactly.
    {"english_txt_refused_in_any_case", u"english", {{u"english.TXT", fileSaying("e")}}, u"", {}},
    {"only_the_name_english_txt_is_refused",
     u"english",
     {{u"english.txt.bak", fileSaying("e")}},
     fromUtf8(fileSaying("e")),
     {"english.txt.bak"}},
    {"name_holding_a_dot_never_matches",
     u"Fr.ench",
     {{u"Fr.ench.txt", fileSaying("A")}, {u"Fr.txt", fileSaying("B")}},
     u"",
     {}},
    {"only_the_piece_after_the_first_dot_is_the_ending",
     u"Fr",
     {{u"Fr.ench.txt", fileSaying("A")}},
     u"",
     {}},
    {"name_used_untrimmed", u"French ", {{u"French.txt", fileSaying("A")}}, u"", {}},
    {"untrimmed_name_matches_its_own_file",
     u"French ",
     {{u"French.txt", fileSaying("A")}, {u"French .txt", fileSaying("B")}},
     fromUtf8(fileSaying("B")),
     {"French .txt"}},
    {"names_without_a_dot_passed_over",
     u"French",
     {{u"French", fileSaying("X")}, {u"README", ""}, {u"French.txt", fileSaying("A")}},
     fromUtf8(fileSaying("A")),
     {"French.txt"}},
    {"other_languages_passed_over",
     u"French",
     {{u"German.txt", fileSaying("G")},
      {u"French.txt", fileSaying("A")},
      {u"Russian.txt", fileSaying("R")}},
     fromUtf8(fileSaying("A")),
     {"French.txt"}},
    {"byte_order_mark_decoded_as_characters",
     u"French",
     {{u"French.txt", "\xEF\xBB\xBFStart=>A\r\nStop=>B\r\n"}},
     u"\u00EF\u00BB\u00BFStart=>A\r\nStop=>B\r\n",
     {"French.txt"}},
    {"decoded_from_the_ansi_code_page",
     u"Fran\u00E7ais",
     {{u"Fran\u00E7ais.txt", "H\r\nStop=>Arr\xEAt \x96 \x81\r\n"}},
     u"H\r\nStop=>Arr\u00EAt \u2013 \u0081\r\n",
     {"Fran\xC3\xA7\x61is.txt"}},
};

// Each instance is named after its case. Those names hold only letters, digits and underscores, as
// gtest requires.
INSTANTIATE_TEST_SUITE_P(Table, LanguageStep, testing::ValuesIn(kStepCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LanguageStepSettings, ReadsTheFolderThenTheLanguageWithTheirDefaults) {
    test::RecordingSettings settings;
    test::RecordingFileSystem files;
    // The store is empty, so both reads get their defaults. The log holding exactly two reads
    // shows no other setting is consulted, and the folder comes first.
    loadLanguage(settings, files, IconvCodePage("windows-1252"));
    EXPECT_EQ(settings.reads,
              (std::vector<std::string>{"Parlavo/Options/LFOLDER default=''",
                                        "Parlavo/Options/Language default='English'"}));
}

// The byte order mark followed at once by CR LF forms a first line of its own. Since the first
// line is never searched, the entry on the second line is found, and its byte 0xE9 decodes through
// windows-1252.
TEST(LanguageStepFiles, ByteOrderMarkMakesTheFirstLineNoEntry) {
    test::RecordingSettings settings;
    settings.options = {{u"LFOLDER", kFolder}, {u"Language", u"French"}};
    test::RecordingFileSystem files;
    // add also records the folder as existing, so the folder is listed, not created.
    files.add(kFolder, u"French.txt", "\xEF\xBB\xBF\r\nStart=>D\xE9marrer\r\n");
    const LanguageFields fields = loadLanguage(settings, files, IconvCodePage("windows-1252"));
    // A named, modifiable string, because lookupText takes str1 by reference and may overwrite it.
    std::u16string start = u"Start";
    EXPECT_EQ(lookupText(fields.LanguageText, start), u"D\u00E9marrer");
}

// What happens to one French.txt when its file system calls fail, call by call.
struct FailureCase {
    const char* name;
    test::RecordingFileSystem::File file;
    std::vector<std::string> expectedLog; // after the listing
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) {
    return os << c.name;
}

class LanguageFileFailures : public testing::TestWithParam<FailureCase> {};

// Each failure must leave the text empty and no handle alive. The log shows exactly which calls
// were made.
TEST_P(LanguageFileFailures, GiveTheEmptyTextAndCloseWhatWasOpened) {
    const FailureCase& c = GetParam();
    test::RecordingSettings settings;
    settings.options = {{u"LFOLDER", kFolder}, {u"Language", u"French"}};
    test::RecordingFileSystem files;
    files.add(kFolder, c.file);

    const LanguageFields fields = loadLanguage(settings, files, IconvCodePage("windows-1252"));

    EXPECT_EQ(fields.LanguageText, u"");
    // The listing always comes first, and nothing follows but the calls a case expects. No create
    // call appears, because add made the folder exist.
    std::vector<std::string> expected{"list " + toUtf8(kFolder)};
    expected.insert(expected.end(), c.expectedLog.begin(), c.expectedLog.end());
    EXPECT_EQ(files.log, expected);
    EXPECT_EQ(files.stillOpen(), 0);
}

// The largest length that is read; a file one byte longer is opened and closed unread.
constexpr std::uint64_t kSixteenMiB = 16u * 1024u * 1024u;

// The logs show the order: the length is asked before opening. A zero or unknown length means no
// open. A refused open means no read or close. A failed read still closes. The read asks for the
// whole measured length in one call: fileSaying("A") is 7 + 2 + 8 + 2 = 19 bytes.
const FailureCase kFailureCases[] = {
    {"empty_file_not_opened", {.name = u"French.txt", .bytes = ""}, {"length French.txt"}},
    {"length_unreadable_not_opened",
     {.name = u"French.txt", .bytes = fileSaying("A"), .lengthFails = true},
     {"length French.txt"}},
    {"open_refused",
     {.name = u"French.txt", .bytes = fileSaying("A"), .openFails = true},
     {"length French.txt", "open French.txt"}},
    {"read_fails_and_the_file_is_closed",
     {.name = u"French.txt", .bytes = fileSaying("A"), .readFails = true},
     {"length French.txt", "open French.txt", "read French.txt 19", "close French.txt"}},
    {"over_16_mib_never_read",
     {.name = u"French.txt", .bytes = fileSaying("A"), .reportedLength = kSixteenMiB + 1},
     {"length French.txt", "open French.txt", "close French.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Table, LanguageFileFailures, testing::ValuesIn(kFailureCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The 16 MiB limit is inclusive: a file of exactly that length is read whole.
TEST(LanguageFileFailures, A16MiBFileIsStillRead) {
    test::RecordingSettings settings;
    settings.options = {{u"LFOLDER", kFolder}, {u"Language", u"French"}};
    test::RecordingFileSystem files;
    std::string big = fileSaying("A");
    // The 'x' padding follows the last CR LF, so it forms a final line with no entry, and Start
    // still finds "A".
    big.resize(kSixteenMiB, 'x');
    files.add(kFolder, u"French.txt", big);

    const LanguageFields fields = loadLanguage(settings, files, IconvCodePage("windows-1252"));

    // windows-1252 gives one UTF-16 unit per byte, so the text length equals the byte count.
    EXPECT_EQ(fields.LanguageText.size(), kSixteenMiB);
    std::u16string start = u"Start";
    EXPECT_EQ(lookupText(fields.LanguageText, start), u"A");
    EXPECT_EQ(files.stillOpen(), 0);
}

// French.txt is read, then the later French.txt.bak fails to open. The text still ends empty,
// because the last match decides even when it fails.
TEST(LanguageFileFailures, ALaterUnreadableFileStillReplacesTheText) {
    test::RecordingSettings settings;
    settings.options = {{u"LFOLDER", kFolder}, {u"Language", u"French"}};
    test::RecordingFileSystem files;
    files.add(kFolder, u"French.txt", fileSaying("A"));
    files.add(kFolder, {.name = u"French.txt.bak", .bytes = fileSaying("B"), .openFails = true});

    const LanguageFields fields = loadLanguage(settings, files, IconvCodePage("windows-1252"));

    EXPECT_EQ(fields.LanguageText, u"");
    EXPECT_EQ(files.opened(), (std::vector<std::string>{"French.txt", "French.txt.bak"}));
}

// With no LFOLDER the folder is empty. Nothing is listed, created or opened, and the text stays
// empty.
TEST(LanguageFolder, AbsentSettingCreatesNothingAndReadsNothing) {
    test::RecordingSettings settings;
    settings.options = {{u"Language", u"French"}};
    test::RecordingFileSystem files;

    const LanguageFields fields = loadLanguage(settings, files, IconvCodePage("windows-1252"));

    EXPECT_EQ(fields.fpath, u"");
    EXPECT_EQ(fields.LanguageText, u"");
    EXPECT_TRUE(files.created().empty());
    EXPECT_TRUE(files.opened().empty());
}

// createFolder makes one level only. C:\Parlavo exists, so C:\Parlavo\Lang is made; C:\Missing
// does not, so that attempt fails. Either way nothing is listed afterwards.
TEST(LanguageFolder, MissingFolderIsCreatedOneLevelAndNothingLoaded) {
    struct Case {
        std::u16string folder;
        std::vector<std::string> created;
    };
    for (const Case& c :
         {Case{u"C:\\Parlavo\\Lang", {"C:\\Parlavo\\Lang"}}, Case{u"C:\\Missing\\Lang", {}}}) {
        test::RecordingSettings settings;
        settings.options = {{u"LFOLDER", c.folder}, {u"Language", u"French"}};
        test::RecordingFileSystem files;
        // Only the parent exists; neither case's folder does.
        files.folders.insert(u"C:\\Parlavo");

        const LanguageFields fields = loadLanguage(settings, files, IconvCodePage("windows-1252"));

        EXPECT_EQ(fields.fpath, c.folder);
        EXPECT_EQ(fields.LanguageText, u"");
        EXPECT_EQ(files.created(), c.created) << toUtf8(c.folder);
        ASSERT_FALSE(files.log.empty()) << toUtf8(c.folder);
        EXPECT_EQ(files.log.front(), "create " + toUtf8(c.folder)); // tried, and nothing listed
        // One line for the create attempt, plus "created" when it worked. No list, length or open
        // follows, even after a successful create.
        EXPECT_EQ(files.log.size(), c.created.size() + 1);
    }
}

TEST(LanguageFolder, FolderThatCannotBeListedLoadsNothing) {
    test::RecordingSettings settings;
    settings.options = {{u"LFOLDER", kFolder}, {u"Language", u"French"}};
    test::RecordingFileSystem files;
    files.add(kFolder, u"French.txt", fileSaying("A"));
    // listFiles then returns nothing, as for a folder that cannot be read.
    files.unlistable.insert(kFolder);

    const LanguageFields fields = loadLanguage(settings, files, IconvCodePage("windows-1252"));

    EXPECT_EQ(fields.LanguageName, u"French");
    EXPECT_EQ(fields.LanguageText, u"");
    // The language name is still kept, but only the failed listing is logged: no file is measured
    // or opened.
    EXPECT_EQ(files.log, (std::vector<std::string>{"list " + toUtf8(kFolder)}));
}

} // namespace
} // namespace vc
