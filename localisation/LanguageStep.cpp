// The language step of the load event: the settings read, the language folder made when it is
// missing, the language file found, read within its size limit and decoded.
#include "localisation/LanguageStep.h"

#include "platform/Text.h"

#include <vector>

namespace vc {

namespace {

constexpr char16_t kApplication[] = u"Parlavo";
constexpr char16_t kSection[] = u"Options";
constexpr char16_t kEnglish[] = u"English";

// Larger files are not language files; reading one whole would only cost memory.
constexpr std::uint64_t kMaxLanguageFileBytes = 16u * 1024u * 1024u;

std::u16string lowerCase(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out)
        c = foldCase(c);
    return out;
}

std::vector<std::u16string_view> splitAtDots(std::u16string_view name) {
    std::vector<std::u16string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto dot = name.find(u'.', start);
        pieces.push_back(name.substr(start, dot == std::u16string_view::npos ? dot : dot - start));
        if (dot == std::u16string_view::npos)
            return pieces;
        start = dot + 1;
    }
}

// Conditions 1 and 2: the piece after the first "." is "txt" in any case, and the file is not
// english.txt. A name without a "." has no such piece and is passed over.
bool isLanguageFile(std::u16string_view name, const std::vector<std::u16string_view>& pieces) {
    return pieces.size() >= 2 && lowerCase(pieces[1]) == u"txt" &&
           lowerCase(name) != u"english.txt";
}

// A length that cannot be read is a failure of the caller's, which gives the empty text.
std::optional<bool> FileHasContent(const FileSystem& files, const std::u16string& path) {
    const auto length = files.fileLength(path);
    if (!length)
        return std::nullopt;
    return *length > 0;
}

// The whole file decoded from the ANSI code page; empty when it is missing, empty, too large
// or unreadable. The file is closed on every path that opened it.
std::u16string ReadLanguageFile(FileSystem& files, const CodePage& codePage,
                                const std::u16string& path) {
    if (FileHasContent(files, path) != true)
        return {};
    auto file = files.openRead(path);
    if (!file)
        return {};
    std::u16string result;
    const auto length = file->length();
    if (length && *length > 0 && *length <= kMaxLanguageFileBytes) {
        if (const auto bytes = file->readFromStart(static_cast<std::size_t>(*length)))
            result = codePage.decode(*bytes);
    }
    file->close();
    return result;
}

void CreateLanguageFolder(FileSystem& files, const std::u16string& path) {
    files.createFolder(path); // any failure is of no consequence
}

} // namespace

LanguageFields loadLanguage(const SettingsStore& settings, FileSystem& files,
                            const CodePage& codePage) {
    LanguageFields fields;
    fields.fpath = settings.GetSetting(kApplication, kSection, u"LFOLDER", u"");
    fields.LanguageName = settings.GetSetting(kApplication, kSection, u"Language", kEnglish);

    if (!files.folderExists(fields.fpath)) {
        CreateLanguageFolder(files, fields.fpath);
        return fields;
    }
    const auto listing = files.listFiles(fields.fpath);
    if (!listing)
        return fields; // a folder that cannot be listed gives no language file
    for (const FileEntry& file : *listing) {
        const auto pieces = splitAtDots(file.name);
        if (!isLanguageFile(file.name, pieces))
            continue;
        if (pieces[0] == fields.LanguageName && fields.LanguageName != kEnglish) {
            // The last file that passes wins, even with an empty text.
            fields.LanguageText = ReadLanguageFile(files, codePage, file.fullPath);
        }
    }
    return fields;
}

} // namespace vc
