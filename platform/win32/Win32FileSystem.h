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

    // GetFinalPathNameByHandleW: links and junctions resolved, as a drive ("C:\...") or UNC
    // ("\\server\share\...") path.
    std::optional<std::u16string> finalPath(const std::u16string& path) const override;
    std::optional<std::u16string> parentFolder(const std::u16string& path) const override;
    // The owner and the allow entries of the DACL that apply to the object itself. Trusted are
    // LocalSystem, Administrators, TrustedInstaller and the user of the tool's own token; a
    // NULL DACL lets everyone do everything. Deny entries are not read: they can only refuse.
    std::optional<Protection> protection(const std::u16string& path) const override;
};

} // namespace vc::win32
