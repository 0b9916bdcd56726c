// The text lookup: finds the translation of an English text in a language file's decoded text.
#pragma once

#include <string>
#include <string_view>

namespace vc {

// Looks str1 up in languageText. str1 is passed in and out as the tool's callers expect: it is
// changed only when an entry is found, and then holds the translation as read. The result is
// the text to show.
std::u16string lookupText(std::u16string_view languageText, std::u16string& str1);

} // namespace vc
