// A language file of any bytes, loaded as the tool loads it (settings, folder listing, length,
// open, read, decode from the ANSI code page) and then looked up with every text the tool asks.
//
// Input: one byte choosing the code page (windows-1252, windows-1251, CP932, UTF-8), then the
// file's bytes.
#include "FuzzChecks.h"

#include "localisation/LanguageStep.h"
#include "platform/posix/IconvCodePage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// A file system holding one folder, C:\Lang, with one file, French.txt, whose bytes come from the
// input. It counts open handles so that the target can check that the loader closes every file it
// opens.
class OneFileSystem final : public vc::FileSystem {
public:
    std::vector<std::byte> bytes;
    int openFiles = 0;

    std::optional<std::uint64_t> fileLength(const std::u16string& path) const override {
        if (path != kPath)
            return std::nullopt;
        return bytes.size();
    }
    bool folderExists(const std::u16string& path) const override { return path == kFolder; }
    std::optional<std::vector<vc::FileEntry>>
    listFiles(const std::u16string& folder) const override {
        if (folder != kFolder)
            return std::nullopt;
        // The listing also holds "notes", a name without a dot, which the loader must pass over.
        // French.txt matches the Language setting "French".
        return std::vector<vc::FileEntry>{{u"notes", kFolder + u"\\notes"}, {u"French.txt", kPath}};
    }
    // Never reached for C:\Lang, since folderExists is true for it.
    bool createFolder(const std::u16string&) override { return false; }
    std::unique_ptr<vc::ReadableFile> openRead(const std::u16string& path) override {
        if (path != kPath)
            return nullptr;
        return std::make_unique<Open>(*this);
    }

private:
    inline static const std::u16string kFolder = u"C:\\Lang";
    inline static const std::u16string kPath = u"C:\\Lang\\French.txt";

    // Each handle adds one to openFiles when made. close takes one away only while open_ is set,
    // so a close followed by the destructor counts once.
    class Open final : public vc::ReadableFile {
    public:
        explicit Open(OneFileSystem& fs) : fs_(fs) { ++fs_.openFiles; }
        ~Open() override { close(); }
        std::optional<std::uint64_t> length() override { return fs_.bytes.size(); }
        std::optional<std::vector<std::byte>> readFromStart(std::size_t count) override {
            // A read past the stored bytes fails, as it would on a file shorter than its length.
            if (count > fs_.bytes.size())
                return std::nullopt;
            return std::vector<std::byte>(fs_.bytes.begin(),
                                          fs_.bytes.begin() + static_cast<std::ptrdiff_t>(count));
        }
        void close() override {
            if (open_)
                --fs_.openFiles;
            open_ = false;
        }

    private:
        OneFileSystem& fs_;
        bool open_ = true;
    };
};

// Points the loader at C:\Lang and the language French. Any other key gets its default.
class FrenchSettings final : public vc::SettingsStore {
public:
    std::u16string GetSetting(const std::u16string&, const std::u16string&,
                              const std::u16string& key,
                              const std::u16string& defaultValue) const override {
        if (key == u"LFOLDER")
            return u"C:\\Lang";
        if (key == u"Language")
            return u"French";
        return defaultValue;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no code page byte.
    if (size == 0)
        return 0;
    // Static, so the four converters are built once for the whole run rather than for each input.
    static const vc::IconvCodePage codePages[] = {
        vc::IconvCodePage("windows-1252"), vc::IconvCodePage("windows-1251"),
        vc::IconvCodePage("CP932"), vc::IconvCodePage("UTF-8")};
    // For example, a first byte of 0x05 gives 5 % 4 = 1, which is windows-1251.
    const std::size_t which = data[0] % 4;
    const vc::IconvCodePage& codePage = codePages[which];

    OneFileSystem files;
    // The remaining size - 1 bytes become the file; an input of one byte gives an empty file. The
    // copy is skipped then, since an empty vector's data() need not point anywhere.
    files.bytes.resize(size - 1);
    if (size > 1)
        std::memcpy(files.bytes.data(), data + 1, size - 1);
    const FrenchSettings settings;

    const vc::LanguageFields fields = vc::loadLanguage(settings, files, codePage);
    // Every handle the loader opened has been closed again.
    VC_FUZZ_CHECK(files.openFiles == 0);
    // The loader's text must equal a direct decode of the same bytes.
    VC_FUZZ_CHECK(fields.LanguageText == codePage.decode(files.bytes));
    if (which < 2) // single-byte code pages: one character a byte, none lost
        VC_FUZZ_CHECK(fields.LanguageText.size() == files.bytes.size());
    // No code page here yields more UTF-16 units than the file has bytes.
    VC_FUZZ_CHECK(fields.LanguageText.size() <= files.bytes.size());

    for (const char16_t* key : vc::fuzz::kKeys) {
        // Each key is looked up as it is and again padded with spaces, which the lookup trims
        // before searching.
        vc::fuzz::checkedLookup(fields.LanguageText, key);
        vc::fuzz::checkedLookup(fields.LanguageText, u" " + std::u16string(key) + u" ");
    }
    return 0;
}
