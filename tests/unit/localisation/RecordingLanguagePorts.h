// Settings and files for the language step that record every call, so a test can see which
// settings were read, which files were measured, opened, read and closed, and in what order.
// Paths are Windows-like: folder + '\' + name. The listing order is the order files were added.
#pragma once

#include "platform/FileSystem.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vc::test {

// Answers only for application "Parlavo", section "Options", as the product stores them.
class RecordingSettings final : public SettingsStore {
public:
    std::map<std::u16string, std::u16string> options;
    mutable std::vector<std::string> reads; // "Parlavo/Options/LFOLDER default=''"

    std::u16string GetSetting(const std::u16string& application, const std::u16string& section,
                              const std::u16string& key,
                              const std::u16string& defaultValue) const override {
        reads.push_back(toUtf8(application) + "/" + toUtf8(section) + "/" + toUtf8(key) +
                        " default='" + toUtf8(defaultValue) + "'");
        if (application != u"Parlavo" || section != u"Options")
            return defaultValue;
        const auto it = options.find(key);
        return it == options.end() ? defaultValue : it->second;
    }
};

class RecordingFileSystem final : public FileSystem {
public:
    struct File {
        std::u16string name{};
        std::string bytes{};
        // What the length queries report instead of the size of bytes (a huge file without the
        // memory); none: the size of bytes.
        std::optional<std::uint64_t> reportedLength = std::nullopt;
        bool lengthFails = false; // by its path
        bool openFails = false;
        bool readFails = false;
    };

    std::set<std::u16string> folders;
    std::set<std::u16string> unlistable;
    mutable std::vector<std::string>
        log; // "length NAME", "open NAME", "read NAME 19", "close NAME", ...

    File& add(const std::u16string& folder, File file) {
        folders.insert(folder);
        files_.emplace_back(folder, std::move(file));
        return files_.back().second;
    }
    File& add(const std::u16string& folder, const std::u16string& name, std::string bytes) {
        return add(folder, File{.name = name, .bytes = std::move(bytes)});
    }

    // Names of the files opened, in order.
    std::vector<std::string> opened() const { return withVerb("open "); }
    std::vector<std::string> created() const { return withVerb("created "); }
    int stillOpen() const { return open_; }

    std::optional<std::uint64_t> fileLength(const std::u16string& path) const override {
        const File* f = find(path);
        log.push_back("length " + (f ? toUtf8(f->name) : toUtf8(path)));
        if (!f || f->lengthFails)
            return std::nullopt;
        return lengthOf(*f);
    }
    bool folderExists(const std::u16string& path) const override {
        return folders.count(path) != 0;
    }
    std::optional<std::vector<FileEntry>> listFiles(const std::u16string& folder) const override {
        log.push_back("list " + toUtf8(folder));
        if (!folders.count(folder) || unlistable.count(folder))
            return std::nullopt;
        std::vector<FileEntry> out;
        for (const auto& [where, f] : files_) {
            if (where == folder)
                out.push_back(FileEntry{f.name, folder + u"\\" + f.name});
        }
        return out;
    }
    // One level: the parent must exist and the folder must not.
    bool createFolder(const std::u16string& path) override {
        log.push_back("create " + toUtf8(path));
        const auto slash = path.rfind(u'\\');
        if (path.empty() || folders.count(path) || slash == std::u16string::npos ||
            !folders.count(path.substr(0, slash)))
            return false;
        folders.insert(path);
        log.push_back("created " + toUtf8(path));
        return true;
    }
    std::unique_ptr<ReadableFile> openRead(const std::u16string& path) override {
        const File* f = find(path);
        log.push_back("open " + (f ? toUtf8(f->name) : toUtf8(path)));
        if (!f || f->openFails)
            return nullptr;
        return std::make_unique<Open>(*this, *f);
    }

private:
    class Open final : public ReadableFile {
    public:
        Open(RecordingFileSystem& fs, const File& file) : fs_(fs), file_(file) { ++fs_.open_; }
        ~Open() override {
            if (open_)
                --fs_.open_; // dropped without close: still counted as closed, but not logged
        }
        std::optional<std::uint64_t> length() override { return lengthOf(file_); }
        std::optional<std::vector<std::byte>> readFromStart(std::size_t count) override {
            fs_.log.push_back("read " + toUtf8(file_.name) + " " + std::to_string(count));
            if (file_.readFails || count > file_.bytes.size())
                return std::nullopt;
            std::vector<std::byte> out(count);
            std::memcpy(out.data(), file_.bytes.data(), count);
            return out;
        }
        void close() override {
            if (!open_)
                return;
            open_ = false;
            --fs_.open_;
            fs_.log.push_back("close " + toUtf8(file_.name));
        }

    private:
        RecordingFileSystem& fs_;
        const File& file_;
        bool open_ = true;
    };

    static std::uint64_t lengthOf(const File& f) {
        return f.reportedLength.value_or(f.bytes.size());
    }

    const File* find(const std::u16string& path) const {
        for (const auto& [where, f] : files_) {
            if (where + u"\\" + f.name == path)
                return &f;
        }
        return nullptr;
    }

    std::vector<std::string> withVerb(std::string_view verb) const {
        std::vector<std::string> out;
        for (const std::string& line : log) {
            if (line.compare(0, verb.size(), verb) == 0)
                out.push_back(line.substr(verb.size()));
        }
        return out;
    }

    std::deque<std::pair<std::u16string, File>> files_; // folder, file; references stay valid
    int open_ = 0;
};

} // namespace vc::test
