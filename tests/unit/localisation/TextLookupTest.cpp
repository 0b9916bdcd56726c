// The text lookup: entries found and not found, spaces, case, line ends, blank translations.
#include "localisation/TextLookup.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace vc {
namespace {

// input is what str1 holds before the call, result is what lookupText returns, and str1After is
// what str1 holds afterwards.
struct LookupCase {
    const char* name;
    // A view over a string literal, which lives for the whole program, so the table stays valid.
    std::u16string_view languageText;
    std::u16string input;
    std::u16string result;
    std::u16string str1After;
};
// gtest uses this to print a case by its name.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

// Together the rows give the rule. An entry is found only after a CR LF, so the first line never
// is, and the first matching entry wins. The key compares without case, and the input loses its
// spaces (not tabs) for the search. The translation runs to the next CR LF or the end of the text.
// When it is empty or only spaces, the input comes back untrimmed, but str1 holds the translation:
// " Start" with "Start=>" returns " Start" and leaves str1 "".
const LookupCase kCases[] = {
    {"EmptyLanguageText", u"", u"Stopped", u"Stopped", u"Stopped"},
    {"EmptyInput", u"H\r\n=>x\r\n", u"", u"", u""},
    {"SpacesOnlyInputKeepsItsSpaces", u"H\r\n=>x\r\n", u"   ", u"   ", u"   "},
    {"EntryAfterHeadingAnyCase", u"Heading\r\nstopped=>Angehalten\r\n", u"Stopped", u"Angehalten",
     u"Angehalten"},
    {"InputWithSpacesAroundIsTrimmedForTheSearch", u"Heading\r\nstopped=>Angehalten\r\n",
     u"  Stopped  ", u"Angehalten", u"Angehalten"},
    {"NoEntryKeepsTheSpaces", u"Heading\r\nstopped=>Angehalten\r\n", u" Running ", u" Running ",
     u" Running "},
    {"FirstLineIsNeverFound", u"Stopped=>Angehalten\r\n", u"Stopped", u"Stopped", u"Stopped"},
    // The CR LF at the very start of the text stands before the second line's entry.
    {"TextBeginningWithCrLfFindsTheSecondLine", u"\r\nStopped=>Angehalten\r\n", u"Stopped",
     u"Angehalten", u"Angehalten"},
    {"SpaceBeforeArrowIsPartOfTheKey", u"H\r\nStopped =>Angehalten\r\n", u"Stopped", u"Stopped",
     u"Stopped"},
    {"LongerEnglishTextDoesNotMatch", u"H\r\nStart Service=>Dienst starten\r\n", u"Start", u"Start",
     u"Start"},
    {"FirstOfTwoEntriesWins", u"H\r\nStart=>Eins\r\nSTART=>Zwei\r\n", u"start", u"Eins", u"Eins"},
    {"TranslationKeepsItsSpaces", u"H\r\nStart=>  Los  \r\n", u"Start", u"  Los  ", u"  Los  "},
    {"EmptyTranslationGivesTheInputUntrimmed", u"H\r\nStart=>\r\nX\r\n", u" Start", u" Start", u""},
    {"SpacesOnlyTranslationGivesTheInput", u"H\r\nStart=>   \r\n", u"Start ", u"Start ", u"   "},
    {"TranslationMayHoldAnArrow", u"H\r\nStart=>a=>b\r\n", u"Start", u"a=>b", u"a=>b"},
    {"LoneCrAndLfDoNotEndTheTranslation", u"H\r\nStart=>a\rb\nc\r\n", u"Start", u"a\rb\nc",
     u"a\rb\nc"},
    {"LineFeedOnlyFileTranslatesNothing", u"H\nStart=>Los\nStop=>Halt\n", u"Stop", u"Stop",
     u"Stop"},
    {"LoneCarriageReturnDoesNotEndALine", u"H\rStart=>Los\r\n", u"Start", u"Start", u"Start"},
    {"TabsAreNotTrimmed", u"H\r\nStart=>Los\r\n", u"\tStart", u"\tStart", u"\tStart"},
    {"CaseFoldsBeyondAscii", u"H\r\n\u00DCBER=>ok\r\n", u"\u00FCber", u"ok", u"ok"},
    {"DottedCapitalIFoldsToPlainI", u"H\r\n\u0130NFO=>ok\r\n", u"info", u"ok", u"ok"},
    {"DotlessIIsNoPlainI", u"H\r\n\u0131nfo=>ok\r\n", u"info", u"info", u"info"},
    {"PartialKeyBeforeTheEntry", u"H\r\nStar\r\nStart=>Los\r\n", u"Start", u"Los", u"Los"},
    {"KeyLongerThanWhatIsLeft", u"H\r\nSt", u"Start", u"Start", u"Start"},
    // No CR LF after the entry: the translation runs to the end of the text.
    {"LastLineWithoutLineEnd", u"H\r\nStart=>Los", u"Start", u"Los", u"Los"},
    {"TextEndsRightAfterArrow", u"H\r\nStart=>", u" Start", u" Start", u""},
    {"LastLineOfSpacesWithoutLineEnd", u"H\r\nStart=>  ", u"Start", u"Start", u"  "},
};

class TextLookup : public ::testing::TestWithParam<LookupCase> {};

// Works on a copy, because the call may rewrite str1.
TEST_P(TextLookup, GivesTheTextToShowAndLeavesStr1AsRead) {
    const LookupCase& c = GetParam();
    std::u16string str1 = c.input;
    const std::u16string result = lookupText(c.languageText, str1);
    // Compared as UTF-8 so a failure prints readable text.
    EXPECT_EQ(toUtf8(result), toUtf8(c.result));
    EXPECT_EQ(toUtf8(str1), toUtf8(c.str1After));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextLookup, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Every lookup searches from the start: one text serves many keys, in any order.
TEST(TextLookupFile, EachKeyFindsItsOwnLine) {
    // The first line is a heading and is never searched.
    const std::u16string text = u"; Deutsch\r\nStart=>Los\r\nStop=>Halt\r\nRestart=>Neu\r\n"
                                u"Service=>Dienst\r\n";
    // These are looked up in reverse file order, and Status has no entry, so it must come back as
    // itself.
    const std::pair<std::u16string, std::u16string> expected[] = {{u"Service", u"Dienst"},
                                                                  {u"Restart", u"Neu"},
                                                                  {u"Stop", u"Halt"},
                                                                  {u"Start", u"Los"},
                                                                  {u"Status", u"Status"}};
    for (const auto& [english, shown] : expected) {
        std::u16string str1 = english;
        EXPECT_EQ(toUtf8(lookupText(text, str1)), toUtf8(shown)) << toUtf8(english);
    }
}

} // namespace
} // namespace vc
