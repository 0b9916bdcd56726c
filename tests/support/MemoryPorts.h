// In-memory settings, files and code page for tests that run the load event or the language
// step without touching the disk.
#pragma once

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/SettingsStore.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vc::test {

// Settings by key alone (application and section are fixed for this tool); recorded reads.
class FakeSettingsStore final : public SettingsStore {
public:
    std::map<std::u16string, std::u16string> values;
    mutable std::vector<std::u16string> reads;
    // Called at each read, so a test can see what had happened before it.
    std::function<void()> onRead;

    std::u16string GetSetting(const std::u16string&, const std::u16string&,
                              const std::u16string& key,
                              const std::u16string& defaultValue) const override {
        reads.push_back(key);
        if (onRead)
            onRead();
        const auto it = values.find(key);
        return it == values.end() ? defaultValue : it->second;
    }
};

// Folders and their files' bytes. Paths are folder + '\' + name; listing order is insertion order.
class MemoryFileSystem final : public FileSystem {
public:
    struct File {
        std::u16string name;
        std::vector<std::byte> bytes;
    };
    std::map<std::u16string, std::vector<File>> folders;
    std::vector<std::u16string> createdFolders;
    int openFiles = 0;
    // Who may change a path (by its final path, no separator at its end); a path not listed is
    // safe: owned by a trusted user, changed by nobody else.
    std::map<std::u16string, Protection> protections;
    // Paths (no separator at their end) that are links to another path.
    std::map<std::u16string, std::u16string> links;
    std::set<std::u16string> unresolvable; // as given
    std::set<std::u16string> unreadable;   // security that cannot be read, by final path
    mutable std::vector<std::u16string> protectionReads;

    // Nobody else may change anything but these changes to path.
    void openTo(const std::u16string& path, unsigned changes) {
        protections[path] = Protection{true, changes, 0};
    }
    // ... or to what is put in the folder at path.
    void handsDown(const std::u16string& path, unsigned changes) {
        protections[path] = Protection{true, 0, changes};
    }

    void addFile(const std::u16string& folder, const std::u16string& name, std::string_view bytes) {
        File f{name, {}};
        for (const char c : bytes)
            f.bytes.push_back(static_cast<std::byte>(c));
        folders[folder].push_back(std::move(f));
    }

    std::optional<std::uint64_t> fileLength(const std::u16string& path) const override {
        if (const File* f = find(path))
            return f->bytes.size();
        return std::nullopt;
    }
    bool folderExists(const std::u16string& path) const override {
        return folders.count(path) != 0;
    }
    std::optional<std::vector<FileEntry>> listFiles(const std::u16string& folder) const override {
        const auto it = folders.find(folder);
        if (it == folders.end())
            return std::nullopt;
        std::vector<FileEntry> out;
        for (const File& f : it->second)
            out.push_back(FileEntry{f.name, folder + u"\\" + f.name});
        return out;
    }
    bool createFolder(const std::u16string& path) override {
        createdFolders.push_back(path);
        if (path.empty())
            return false;
        folders[path];
        return true;
    }
    std::unique_ptr<ReadableFile> openRead(const std::u16string& path) override {
        const File* f = find(path);
        if (f == nullptr)
            return nullptr;
        return std::make_unique<Open>(*this, f->bytes);
    }

    // Paths take either separator; a root is "/" or a drive's "X:\" (as "C:\").
    std::optional<std::u16string> finalPath(const std::u16string& path) const override {
        std::u16string p = withoutEndSeparator(path);
        if (p.empty() || unresolvable.count(path))
            return std::nullopt;
        // A link anywhere on the way, the whole path or a folder in it.
        for (int i = 0; i < 8; ++i) {
            bool followed = false;
            for (const auto& [from, to] : links) {
                if (p == from) {
                    p = to;
                } else if (p.size() > from.size() && p.compare(0, from.size(), from) == 0 &&
                           (p[from.size()] == u'/' || p[from.size()] == u'\\')) {
                    p = to + p.substr(from.size());
                } else {
                    continue;
                }
                followed = true;
                break;
            }
            if (!followed)
                break;
        }
        return p;
    }
    std::optional<std::u16string> parentFolder(const std::u16string& path) const override {
        const std::u16string p = withoutEndSeparator(path);
        const auto slash = p.find_last_of(u"/\\");
        if (slash == std::u16string::npos || slash + 1 == p.size())
            return std::nullopt;
        // "/a" lies in "/", "C:\a" in "C:\".
        if (slash == 0 || (slash == 2 && p[1] == u':'))
            return p.substr(0, slash + 1);
        return p.substr(0, slash);
    }
    std::optional<Protection> protection(const std::u16string& path) const override {
        protectionReads.push_back(path);
        if (unreadable.count(path))
            return std::nullopt;
        const auto it = protections.find(path);
        if (it == protections.end())
            return Protection{true, 0, 0};
        return it->second;
    }

private:
    static std::u16string withoutEndSeparator(std::u16string p) {
        while (p.size() > 1 && (p.back() == u'/' || p.back() == u'\\') &&
               !(p.size() == 3 && p[1] == u':'))
            p.pop_back();
        return p;
    }

    class Open final : public ReadableFile {
    public:
        Open(MemoryFileSystem& fs, std::vector<std::byte> bytes)
            : fs_(fs), bytes_(std::move(bytes)) {
            ++fs_.openFiles;
        }
        ~Open() override { close(); }
        std::optional<std::uint64_t> length() override { return bytes_.size(); }
        std::optional<std::vector<std::byte>> readFromStart(std::size_t count) override {
            if (count > bytes_.size())
                return std::nullopt;
            return std::vector<std::byte>(bytes_.begin(),
                                          bytes_.begin() + static_cast<std::ptrdiff_t>(count));
        }
        void close() override {
            if (open_)
                --fs_.openFiles;
            open_ = false;
        }

    private:
        MemoryFileSystem& fs_;
        std::vector<std::byte> bytes_;
        bool open_ = true;
    };

    const File* find(const std::u16string& path) const {
        const auto slash = path.rfind(u'\\');
        if (slash == std::u16string::npos)
            return nullptr;
        const auto it = folders.find(path.substr(0, slash));
        if (it == folders.end())
            return nullptr;
        for (const File& f : it->second) {
            if (f.name == path.substr(slash + 1))
                return &f;
        }
        return nullptr;
    }
};

// Latin-1: each byte is the code point of the same number.
class Latin1CodePage final : public CodePage {
public:
    std::u16string decode(std::span<const std::byte> bytes) const override {
        std::u16string out;
        out.reserve(bytes.size());
        for (const std::byte b : bytes)
            out.push_back(static_cast<char16_t>(std::to_integer<unsigned char>(b)));
        return out;
    }
};

} // namespace vc::test
