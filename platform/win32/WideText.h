// UTF-16 texts of the core as the wide Windows calls take them. On Windows wchar_t is UTF-16,
// so the conversion copies code units and loses nothing.
#pragma once

#include <string>
#include <string_view>

namespace vc::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wchar_t is UTF-16");

inline std::wstring toWide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string fromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace vc::win32
