// The caption step: which captions and tooltips are rebuilt, from which lookups, in which order.
#include "window/CaptionStep.h"

#include "localisation/TextLookup.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "tests/support/FakeFormHost.h"
#include "window/frmVctoolDesign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vc {
namespace {

using Kind = test::SetterCall::Kind;

// One text the step sets: control, caption or tooltip, text.
struct Set {
    ControlId control;
    Kind kind;
    std::u16string text;
    // The defaulted comparison checks control, kind and text, so comparing two vectors of Set
    // checks each set's contents and their order.
    bool operator==(const Set&) const = default;
};

// Lets gtest print a mismatched Set readably; the text is converted to UTF-8 for the stream.
std::ostream& operator<<(std::ostream& os, const Set& s) {
    return os << s.control << (s.kind == Kind::Caption ? " caption " : " tooltip ")
              << toUtf8(s.text);
}

// The thirteen lookups, in order: each row's words left to right, rows in order.
const std::vector<std::u16string> kLookups = {u"Voice Chat Server",
                                              u"Tool",
                                              u"Service",
                                              u"Status",
                                              u"Start",
                                              u"Start",
                                              u"Service",
                                              u"Stop",
                                              u"Stop",
                                              u"Service",
                                              u"Restart",
                                              u"Restart",
                                              u"Service"};
// How many texts had been set when each lookup was made: a row's lookups come before its set.
const std::vector<std::size_t> kSetsBeforeLookup = {0, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};

// Records one localiseCaptions call: the sets taken from the host's setter log, each key in the
// order it was looked up, and how many setter calls had been logged at each lookup.
struct CaptionRun {
    std::vector<Set> sets;
    std::vector<std::u16string> lookups;
    std::vector<std::size_t> setsBeforeLookup;
};

// Every lookup is answered by lookupText over languageText. The sets are copied from the whole
// setter log afterwards, so anything logged before the call would count too; each test passes a
// freshly built host.
CaptionRun localise(test::FakeFormHost& host, const std::u16string& language,
                    const std::u16string& languageText) {
    CaptionRun run;
    localiseCaptions(host, language, [&](std::u16string str1) {
        run.lookups.push_back(str1);
        // The log size is read before the lookup answers. For example, the fifth key, "Start",
        // sees 2 sets (lblts and Label2), which shows that a row's lookups come before its set.
        run.setsBeforeLookup.push_back(host.setterLog().size());
        return lookupText(languageText, str1);
    });
    for (const test::SetterCall& call : host.setterLog())
        run.sets.push_back(Set{call.id, call.kind, call.text});
    return run;
}

// With "English", nothing is looked up or set even though languageText translates Start, so the
// designed texts stay on the form.
TEST(CaptionStep, EnglishLeavesTheDesignedTexts) {
    ManualClock clock;
    test::FakeFormHost host(clock, frmVctoolDesign());
    const CaptionRun run = localise(host, u"English", u"H\r\nStart=>Los\r\n");

    EXPECT_TRUE(run.sets.empty());
    EXPECT_TRUE(run.lookups.empty());
    EXPECT_EQ(host.caption(lblts), u"Parlavo Voice Chat Server Tool");
    EXPECT_EQ(host.toolTip(lblStart), u"Start Service");
}

struct CaptionCase {
    const char* name;
    std::u16string language;
    std::u16string languageText;
    std::vector<std::u16string> texts; // the eight texts, in the order they are set
};

std::ostream& operator<<(std::ostream& os, const CaptionCase& c) {
    return os << c.name;
}

class CaptionStepRewrites : public testing::TestWithParam<CaptionCase> {};

// Every case must give the same eight sets in the same order from the same thirteen lookups,
// whatever languageText holds. A key with no entry is still looked up.
TEST_P(CaptionStepRewrites, EightTextsInOrderFromThirteenLookups) {
    const CaptionCase& c = GetParam();
    ManualClock clock;
    test::FakeFormHost host(clock, frmVctoolDesign());
    const CaptionRun run = localise(host, c.language, c.languageText);

    // Each label's caption is set before its tooltip; c.texts[0] to c.texts[7] follow this order.
    const std::vector<Set> expected = {
        {lblts, Kind::Caption, c.texts[0]},      {Label2, Kind::Caption, c.texts[1]},
        {lblStart, Kind::Caption, c.texts[2]},   {lblStart, Kind::ToolTip, c.texts[3]},
        {lblStop, Kind::Caption, c.texts[4]},    {lblStop, Kind::ToolTip, c.texts[5]},
        {lblRestart, Kind::Caption, c.texts[6]}, {lblRestart, Kind::ToolTip, c.texts[7]},
    };
    EXPECT_EQ(run.sets, expected);
    EXPECT_EQ(run.lookups, kLookups);
    EXPECT_EQ(run.setsBeforeLookup, kSetsBeforeLookup);
}

// What the step writes when no key is translated: the title is "Parlavo" then the answers for
// "Voice Chat Server" and "Tool", joined by spaces; "Start Service" is the answer for "Start", a
// space, then the answer for "Service".
const std::vector<std::u16string> kDesigned = {u"Parlavo Voice Chat Server Tool",
                                               u"Service Status",
                                               u"Start",
                                               u"Start Service",
                                               u"Stop",
                                               u"Stop Service",
                                               u"Restart",
                                               u"Restart Service"};

// "english" differs from "English" only in case, yet its texts are written. In the French case,
// the entries for "Parlavo" and for the whole title are never used, because neither is one of the
// thirteen keys; "Status" becomes ": état", which gives "Service : état".
const CaptionCase kCaptionCases[] = {
    {"no_file_writes_the_designed_texts", u"French", u"", kDesigned},
    {"lower_case_english_is_not_english", u"english", u"", kDesigned},
    {"only_service_translated",
     u"German",
     u"Deutsch\r\nService=>Dienst\r\n",
     {u"Parlavo Voice Chat Server Tool", u"Dienst Status", u"Start", u"Start Dienst", u"Stop",
      u"Stop Dienst", u"Restart", u"Restart Dienst"}},
    {"start_translated",
     u"German",
     u"Deutsch\r\nStart=>Los\r\n",
     {u"Parlavo Voice Chat Server Tool", u"Service Status", u"Los", u"Los Service", u"Stop",
      u"Stop Service", u"Restart", u"Restart Service"}},
    {"product_word_never_translated",
     u"French",
     u"Fran\u00E7ais\r\nParlavo=>X\r\nParlavo Voice Chat Server Tool=>X\r\nVoice Chat "
     u"Server=>Serveur de chat vocal\r\nTool=>\u2013 outil\r\nService=>Service\r\nStatus=>: "
     u"\u00E9tat\r\nStart=>D\u00E9marrer\r\nStop=>Arr\u00EAter\r\nRestart=>Relancer\r\n",
     {u"Parlavo Serveur de chat vocal \u2013 outil", u"Service : \u00E9tat", u"D\u00E9marrer",
      u"D\u00E9marrer Service", u"Arr\u00EAter", u"Arr\u00EAter Service", u"Relancer",
      u"Relancer Service"}},
};

// Each case's name becomes its test name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CaptionStepRewrites, testing::ValuesIn(kCaptionCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace vc
