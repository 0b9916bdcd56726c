// Unicode text helpers. Texts are UTF-16 inside the core; UTF-8 only at the edges.
#pragma once

#include <string>
#include <string_view>

namespace vc {

std::u16string fromUtf8(std::string_view utf8);
std::string toUtf8(std::u16string_view text);

// Lower-cases ASCII and the rest of the Basic Multilingual Plane's simple mappings that matter
// for comparing names without regard to case.
char16_t foldCase(char16_t c);
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

// Removes leading and trailing spaces (code 32 only; tabs stay).
std::u16string_view trimSpaces(std::u16string_view text);

} // namespace vc
