// The file system on Windows, through the wide kernel32 calls.
#pragma once

#include "platform/FileSystem.h"

namespace vc::win32 {

class Win32FileSystem final : public FileSystem {
public:
    // Folders are not files: their length is none.
    std::optional<std::uint64_t> fileLength(const std::u16string& path) const override;
    bool folderExists(const std::u16string& path) const override;
    std::optional<std::vector<FileEntry>> listFiles(const std::u16string& folder) const override;
    bool createFolder(const std::u16string& path) override;
    // Read access only; other programs may read, write or delete the file meanwhile.
    std::unique_ptr<ReadableFile> openRead(const std::u16string& path) override;
};

} // namespace vc::win32
