// Checks shared by the fuzz targets: a broken promise stops the run as a crash, with the input.
#pragma once

#include "localisation/TextLookup.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#define VC_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace vc::fuzz {

// Every English text the tool looks up.
inline const char16_t* const kKeys[] = {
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
};

// One lookup, with what the lookup promises its callers: it always gives a text; the result is
// either the incoming text or the translation left in str1; str1 changes only to a
// translation, which never holds a line end; nothing is found without a language text.
inline void checkedLookup(std::u16string_view languageText, const std::u16string& english) {
    std::u16string str1 = english;
    const std::u16string shown = lookupText(languageText, str1);
    VC_FUZZ_CHECK(shown == english || shown == str1);
    if (languageText.empty() || trimSpaces(english).empty()) {
        VC_FUZZ_CHECK(shown == english && str1 == english);
        return;
    }
    if (str1 != english) {
        VC_FUZZ_CHECK(str1.find(u"\r\n") == std::u16string::npos);
        VC_FUZZ_CHECK(shown == (trimSpaces(str1).empty() ? english : str1));
    }
}

} // namespace vc::fuzz
