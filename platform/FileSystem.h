// The file system as the tool needs it. Failures are values; nothing throws across this port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vc {

struct FileEntry {
    std::u16string name;     // the file's own name, as listed
    std::u16string fullPath; // folder, separator, name
};

// A file opened to read its raw bytes, read access only. Closed when destroyed.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    virtual std::optional<std::uint64_t> length() = 0;
    // Reads count bytes from the start of the file; none when fewer could be read.
    virtual std::optional<std::vector<std::byte>> readFromStart(std::size_t count) = 0;
    virtual void close() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The length of a named file; none when it cannot be found or read.
    virtual std::optional<std::uint64_t> fileLength(const std::u16string& path) const = 0;
    virtual bool folderExists(const std::u16string& path) const = 0;
    // The folder's files (not sub-folders) in the platform's listing order; none when the
    // folder cannot be listed.
    virtual std::optional<std::vector<FileEntry>> listFiles(const std::u16string& folder) const = 0;
    // Creates one folder (its parent must exist). False on any failure.
    virtual bool createFolder(const std::u16string& path) = 0;
    // Opens a file for reading; null when it cannot be opened.
    virtual std::unique_ptr<ReadableFile> openRead(const std::u16string& path) = 0;
};

} // namespace vc
