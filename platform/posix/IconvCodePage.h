// The system's ANSI code page on Linux, decoded with iconv. The simulated machine names it
// ("windows-1252", "windows-1251", "CP932", ...); a name iconv does not know, or one that is not
// an ANSI code page (not a superset of ASCII), falls back to windows-1252.
//
// Never fails. Bytes the code page leaves undefined become what Windows makes of them: a byte
// from 0x80 to 0x9F the control character of the same number (0x81 to U+0081), any other
// undefined single byte U+FFFD. In CP932 an invalid or truncated sequence gives U+30FB (the
// code page's default character, as on Windows) for its first byte and decoding goes on with the
// next byte, so a broken lead byte never swallows the CR LF after it; 0x80, 0xA0 and 0xFD to
// 0xFF give U+0080, U+F8F0 and U+F8F1 to U+F8F3, as Windows maps them.
#pragma once

#include "platform/CodePage.h"

#include <string>

namespace vc {

class IconvCodePage final : public CodePage {
public:
    explicit IconvCodePage(const std::string& codePageName);

    // Whether the name, or Windows' name for it, is an ANSI code page that iconv decodes; any
    // other name would get the fallback.
    static bool knows(const std::string& codePageName);

    // The iconv name in use, after aliases and the fallback.
    const std::string& iconvName() const { return iconvName_; }

    std::u16string decode(std::span<const std::byte> bytes) const override;

private:
    std::string iconvName_;
    bool multiByte_ = false;
    bool cp932_ = false;
};

} // namespace vc
