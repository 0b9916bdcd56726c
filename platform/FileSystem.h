// The file system as the tool needs it. Failures are values; nothing throws across this port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vc {

// Changes to a file or folder that would let someone alter what runs from it.
namespace change {
inline constexpr unsigned kWriteContent = 1u;      // a file's data; a file added to a folder
inline constexpr unsigned kAppendContent = 2u;     // data appended; a sub-folder added
inline constexpr unsigned kDelete = 4u;            // the object itself deleted or renamed
inline constexpr unsigned kChangePermissions = 8u; // who may do what to it
inline constexpr unsigned kChangeOwner = 16u;
inline constexpr unsigned kDeleteChild = 32u; // what a folder holds deleted or renamed, by anyone
inline constexpr unsigned kAll = 63u;
} // namespace change

// Who may change a file or folder, as the platform reads its security. Trusted are the system,
// the administrators and the user the tool runs as (an administrator: the tool runs elevated).
struct Protection {
    bool ownerTrusted = false;
    unsigned othersMay = change::kAll; // the changes that anyone not trusted may make
    // Of a folder: the changes anyone not trusted will be able to make to what is put in it,
    // as it hands its permissions down.
    unsigned handedDown = change::kAll;
};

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

    // Who may change what: a file system that cannot tell answers none, and a path it cannot
    // tell of counts as one that others may change.
    //
    // The path of a file or folder as it really is, every link and junction on the way resolved,
    // with no separator at its end unless it is a root; none when it cannot be resolved.
    virtual std::optional<std::u16string> finalPath(const std::u16string&) const {
        return std::nullopt;
    }
    // The folder that holds a final path; none for the root of a drive or of the file system.
    virtual std::optional<std::u16string> parentFolder(const std::u16string&) const {
        return std::nullopt;
    }
    // Who may change a file or folder; none when its security cannot be read.
    virtual std::optional<Protection> protection(const std::u16string&) const {
        return std::nullopt;
    }
};

} // namespace vc
