// The text lookup: the translation of an English text in the loaded language text, or the text
// itself.
#include "localisation/TextLookup.h"

#include "platform/Text.h"

namespace vc {

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr std::u16string_view kArrow = u"=>";

bool sameIgnoringCase(std::u16string_view text, std::size_t at, std::u16string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (foldCase(text[at + i]) != foldCase(word[i]))
            return false;
    }
    return true;
}

// Where the translation of english starts: right after the first CR LF, english (any case) and
// "=>". CR, LF, '=' and '>' fold only to themselves, so the line end and the arrow can be found
// exactly and only the word needs folding.
std::size_t translationStart(std::u16string_view languageText, std::u16string_view english) {
    const std::size_t keyLength = kLineEnd.size() + english.size() + kArrow.size();
    for (std::size_t at = languageText.find(kLineEnd); at != std::u16string_view::npos;
         at = languageText.find(kLineEnd, at + 1)) {
        if (languageText.size() - at < keyLength)
            return std::u16string_view::npos;
        const std::size_t word = at + kLineEnd.size();
        if (sameIgnoringCase(languageText, word, english) &&
            languageText.substr(word + english.size(), kArrow.size()) == kArrow)
            return at + keyLength;
    }
    return std::u16string_view::npos;
}

} // namespace

std::u16string lookupText(std::u16string_view languageText, std::u16string& str1) {
    const std::u16string incoming = str1;
    const std::u16string_view english = trimSpaces(incoming);
    if (english.empty() || languageText.empty())
        return str1;

    const std::size_t start = translationStart(languageText, english);
    if (start == std::u16string_view::npos)
        return str1;

    // An entry on a last line without its CR LF runs to the end of the text.
    std::size_t end = languageText.find(kLineEnd, start);
    if (end == std::u16string_view::npos)
        end = languageText.size();
    str1.assign(languageText.substr(start, end - start));

    if (trimSpaces(str1).empty())
        return incoming;
    return str1;
}

} // namespace vc
