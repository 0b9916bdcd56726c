// The text lookup on any language text and any English text.
//
// Input: one byte n, then the English text (n & 0x7F bytes), then the language text. With the
// top bit of n set both texts are read as UTF-16LE, so every UTF-16 unit (surrogates, U+FFFF)
// is reached; without it each byte is one character, which keeps seeds made from real
// language files meaningful.
#include "FuzzChecks.h"

#include <cstddef>
#include <cstdint>

namespace {

std::u16string widen(const std::uint8_t* data, std::size_t size, bool utf16) {
    std::u16string out;
    if (utf16) {
        for (std::size_t i = 0; i + 1 < size; i += 2)
            out.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        for (std::size_t i = 0; i < size; ++i)
            out.push_back(static_cast<char16_t>(data[i]));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool utf16 = (data[0] & 0x80) != 0;
    const std::size_t keyLength = std::min<std::size_t>(data[0] & 0x7F, size - 1);
    const std::u16string english = widen(data + 1, keyLength, utf16);
    const std::u16string languageText = widen(data + 1 + keyLength, size - 1 - keyLength, utf16);

    vc::fuzz::checkedLookup(languageText, english);
    for (const char16_t* key : vc::fuzz::kKeys) {
        vc::fuzz::checkedLookup(languageText, key);
        vc::fuzz::checkedLookup(languageText, u"  " + std::u16string(key) + u" ");
    }
    return 0;
}
