// UTF-8 and UTF-16 conversions, case folding and the trimming of spaces, for the core.
#include "platform/Text.h"

#include <cstdint>

namespace vc {

// Decodes one sequence at a time. A bad lead byte, a missing continuation or a cut-off sequence
// yields U+FFFD and moves on by one byte. For example C3 A9 gives ((0x03 << 6) | 0x29) = U+00E9.
std::u16string fromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    while (i < utf8.size()) {
        const unsigned char b0 = byteAt(i);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0 && i + 1 < utf8.size() && (byteAt(i + 1) & 0xC0) == 0x80) {
            cp = ((b0 & 0x1Fu) << 6) | (byteAt(i + 1) & 0x3Fu);
            // An overlong two-byte form such as C0 80 uses up only its lead byte. The 0x80 after
            // it then matches no branch and gives its own U+FFFD, so C0 80 becomes two replacement
            // characters.
            len = cp >= 0x80 ? 2 : 1;
            if (cp < 0x80)
                cp = 0xFFFD;
        } else if ((b0 & 0xF0) == 0xE0 && i + 2 < utf8.size() && (byteAt(i + 1) & 0xC0) == 0x80 &&
                   (byteAt(i + 2) & 0xC0) == 0x80) {
            cp = ((b0 & 0x0Fu) << 12) | ((byteAt(i + 1) & 0x3Fu) << 6) | (byteAt(i + 2) & 0x3Fu);
            len = 3;
            // Overlong three-byte forms and encoded surrogates become U+FFFD but use up all three
            // bytes, unlike the two-byte case.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
        } else if ((b0 & 0xF8) == 0xF0 && i + 3 < utf8.size() && (byteAt(i + 1) & 0xC0) == 0x80 &&
                   (byteAt(i + 2) & 0xC0) == 0x80 && (byteAt(i + 3) & 0xC0) == 0x80) {
            cp = ((b0 & 0x07u) << 18) | ((byteAt(i + 1) & 0x3Fu) << 12) |
                 ((byteAt(i + 2) & 0x3Fu) << 6) | (byteAt(i + 3) & 0x3Fu);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF)
                cp = 0xFFFD;
        }
        // A code point above the Basic Multilingual Plane is split into a surrogate pair. For
        // U+1F600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// Joins a high surrogate with a following low one before encoding. D83D DE00 gives 0x1F600,
// written as F0 9F 98 80. Any unpaired surrogate is written as the three bytes of U+FFFD.
std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Maps one code unit to one code unit, so a lower case that would need two characters, or one
// outside these ranges, is not produced. 0xDF stays as it is because the Latin-1 range stops at
// 0xDE.
char16_t foldCase(char16_t c) {
    // Below Latin-1's letters, only ASCII's capitals fold: most names are ASCII, and end here.
    if (c < 0xC0)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    // Latin-1 (but not the multiplication sign).
    if (c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 0x20);
    // Latin Extended-A: pairs, upper case at the even code point (with two odd-based runs). The
    // dotted capital I is no pair: its lower case is the plain i, not the dotless one beside it.
    if (c == 0x130)
        return u'i';
    // In these runs the capital is even and the small letter odd, so setting the low bit folds
    // 0x100 to 0x101 and leaves small letters unchanged. 0x131 falls in the first run, but it is
    // odd, so it stays itself.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return static_cast<char16_t>(c | 1);
    // In these runs the capital is odd: 0x139 becomes 0x13A, and even code points, already small,
    // are returned as they are.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    // The capital Y with diaeresis is the one Latin Extended-A capital whose small letter lies in
    // Latin-1.
    if (c == 0x178)
        return 0xFF;
    // Greek.
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
        return static_cast<char16_t>(c + 0x20);
    // Cyrillic.
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 0x20);
    // Small letters, digits, signs and every script not listed above come back unchanged.
    return c;
}

// Sizes are compared first because folding never changes a length. Surrogate pairs are compared
// unit by unit, so they match only when identical.
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    }
    return true;
}

// The result is a view into the caller's text, which must outlive it. An empty text or one of
// spaces alone gives an empty view.
std::u16string_view trimSpaces(std::u16string_view text) {
    const auto first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos)
        return {};
    const auto last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}

} // namespace vc
