// The file system on Linux. Paths are UTF-8 on disk and UTF-16 in the core.
#pragma once

#include "platform/FileSystem.h"

namespace vc {

class PosixFileSystem final : public FileSystem {
public:
    // The length of a regular file (symbolic links followed); none for anything else.
    std::optional<std::uint64_t> fileLength(const std::u16string& path) const override;
    bool folderExists(const std::u16string& path) const override;
    // Regular files only (symbolic links followed), in readdir order. A name that is not valid
    // UTF-8 cannot be named again through this port and is left out.
    std::optional<std::vector<FileEntry>> listFiles(const std::u16string& folder) const override;
    bool createFolder(const std::u16string& path) override;
    // Regular files only: a FIFO or device is never opened for reading.
    std::unique_ptr<ReadableFile> openRead(const std::u16string& path) override;

    // realpath: every symbolic link resolved.
    std::optional<std::u16string> finalPath(const std::u16string& path) const override;
    std::optional<std::u16string> parentFolder(const std::u16string& path) const override;
    // Trusted are root and the user the tool runs as. Others may write what is writable by
    // "others", or by a group with a member who is not trusted (a user's private group, with
    // nobody in it but that user, does not count). A sticky folder's entries can be deleted or
    // renamed only by their owners, so others may add to it but not take from it.
    std::optional<Protection> protection(const std::u16string& path) const override;
};

} // namespace vc
