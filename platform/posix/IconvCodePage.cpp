// ANSI code pages decoded with glibc's iconv, the bytes iconv refuses mapped as Windows maps
// them.
#include "platform/posix/IconvCodePage.h"

#include <iconv.h>

#include <array>
#include <cctype>
#include <cerrno>

namespace vc {

namespace {

constexpr char kFallback[] = "WINDOWS-1252";

class UniqueIconv {
public:
    UniqueIconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    UniqueIconv(const UniqueIconv&) = delete;
    UniqueIconv& operator=(const UniqueIconv&) = delete;
    ~UniqueIconv() {
        if (ok())
            ::iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Windows' names for its code pages, and the Shift JIS names, as iconv knows them. CP932 rather
// than SHIFT_JIS: the latter turns 0x5C and 0x7E into the yen sign and the overline.
std::string iconvNameFor(const std::string& name) {
    std::string n = upper(name);
    for (const char* prefix : {"WINDOWS-", "WINDOWS", "CP", "MS"}) {
        const std::string p = prefix;
        if (n.size() > p.size() && n.compare(0, p.size(), p) == 0 &&
            std::isdigit(static_cast<unsigned char>(n[p.size()]))) {
            n = n.substr(p.size());
            break;
        }
    }
    if (n == "SHIFT_JIS" || n == "SHIFT-JIS" || n == "SJIS" || n == "MS_KANJI")
        n = "932";
    if (n == "65001")
        return "UTF-8";
    if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos)
        return n == "1252" ? kFallback : "CP" + n;
    return n;
}

// What the bytes give, or none when iconv cannot convert them as a whole.
std::u16string convertWhole(iconv_t cd, const char* text, std::size_t size, bool& ok) {
    std::array<char, 64> out{};
    char* in = const_cast<char*>(text);
    char* outp = out.data();
    std::size_t inLeft = size;
    std::size_t outLeft = out.size();
    ok = ::iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) &&
         ::iconv(cd, nullptr, nullptr, &outp, &outLeft) != static_cast<std::size_t>(-1);
    std::u16string result;
    for (const char* p = out.data(); p + 1 < outp; p += 2)
        result.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                               (static_cast<unsigned char>(p[1]) << 8)));
    return result;
}

// An ANSI code page keeps ASCII as it is; anything else (UTF-16, EBCDIC) is no ANSI code page.
bool usable(const std::string& name) {
    if (name.empty() || name == "CHAR")
        return false; // these would mean the locale's own character set
    UniqueIconv cd("UTF-16LE", name.c_str());
    if (!cd.ok())
        return false;
    bool ok = false;
    const std::string sample = "Az09=>\r\n";
    return convertWhole(cd.get(), sample.data(), sample.size(), ok) == u"Az09=>\r\n" && ok;
}

bool isMultiByte(const std::string& name) {
    for (const char* known : {"CP932", "CP936", "CP949", "CP950", "GBK", "GB18030", "BIG5",
                              "BIG5-HKSCS", "EUC-JP", "EUC-KR", "EUC-CN", "UHC", "UTF-8"}) {
        if (name == known)
            return true;
    }
    return false;
}

} // namespace

bool IconvCodePage::knows(const std::string& codePageName) {
    return usable(iconvNameFor(codePageName));
}

IconvCodePage::IconvCodePage(const std::string& codePageName) {
    iconvName_ = iconvNameFor(codePageName);
    if (!usable(iconvName_))
        iconvName_ = kFallback;
    multiByte_ = isMultiByte(iconvName_);
    cp932_ = iconvName_ == "CP932";
}

std::u16string IconvCodePage::decode(std::span<const std::byte> bytes) const {
    std::u16string result;
    if (bytes.empty())
        return result;
    UniqueIconv cd("UTF-16LE", iconvName_.c_str());
    if (!cd.ok()) {
        // Cannot happen for a name checked in the constructor; still never fail.
        for (const std::byte b : bytes)
            result.push_back(static_cast<char16_t>(b));
        return result;
    }
    result.reserve(bytes.size());

    const auto undefinedByte = [&](unsigned char b) -> char16_t {
        if (cp932_) {
            switch (b) {
            case 0x80:
                return 0x0080;
            case 0xA0:
                return 0xF8F0;
            case 0xFD:
                return 0xF8F1;
            case 0xFE:
                return 0xF8F2;
            case 0xFF:
                return 0xF8F3;
            default:
                return 0x30FB;
            }
        }
        if (multiByte_)
            return 0xFFFD;
        return b >= 0x80 && b <= 0x9F ? static_cast<char16_t>(b) : 0xFFFD;
    };

    std::array<char, 8192> out{};
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outp = out.data();
        std::size_t outLeft = out.size();
        const std::size_t rc = ::iconv(cd.get(), &in, &inLeft, &outp, &outLeft);
        const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
        for (const char* p = out.data(); p + 1 < outp; p += 2)
            result.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                                   (static_cast<unsigned char>(p[1]) << 8)));
        if (error == EILSEQ || error == EINVAL) {
            // An undefined byte, a broken sequence or one cut off at the end: one character for
            // its first byte, then on with the next byte.
            result.push_back(undefinedByte(static_cast<unsigned char>(*in)));
            ++in;
            --inLeft;
            ::iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        } else if (error != 0 && error != E2BIG) {
            break; // nothing else is documented; never loop on it
        }
    }
    return result;
}

} // namespace vc
