// The file system on Windows, through the wide kernel32 calls.
#include "platform/win32/Win32FileSystem.h"

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Handles.h"

#include <algorithm>

namespace vc::win32 {

namespace {

// None for a path that cannot name a file: empty, or holding a NUL that would cut it short.
std::optional<std::wstring> nativePath(const std::u16string& path) {
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return std::nullopt;
    return toWide(path);
}

// None when the path cannot name a file or GetFileAttributesExW fails. On success the standard
// attribute block holds the attributes and the size split into two 32-bit halves, which fileLength
// and folderExists both read.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> attributesOf(const std::u16string& path) {
    const auto native = nativePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!native || !::GetFileAttributesExW(native->c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return data;
}

// Traits for UniqueHandle over a FindFirstFileW search. A failed FindFirstFileW gives
// INVALID_HANDLE_VALUE, so both that and null count as no handle, and a live search ends with
// FindClose rather than CloseHandle.
struct FindTraits {
    using Value = HANDLE;
    static bool valid(Value v) { return v != nullptr && v != INVALID_HANDLE_VALUE; }
    static void close(Value v) { ::FindClose(v); }
};

// A ReadableFile over the kernel handle that openRead opened for reading. After close() drops the
// handle, length and readFromStart both return none.
class Win32ReadableFile final : public ReadableFile {
public:
    explicit Win32ReadableFile(UniqueKernelHandle file) : file_(std::move(file)) {}

    std::optional<std::uint64_t> length() override {
        LARGE_INTEGER size{};
        // GetFileSizeEx reports a signed size, so a negative one is refused rather than cast to a
        // huge unsigned length.
        if (!file_ || !::GetFileSizeEx(file_.get(), &size) || size.QuadPart < 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    std::optional<std::vector<std::byte>> readFromStart(std::size_t count) override {
        if (!file_)
            return std::nullopt;
        LARGE_INTEGER start{};
        // Every read starts again at byte 0, whatever an earlier read left the file pointer at, so
        // repeated calls give the same bytes.
        if (!::SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN))
            return std::nullopt;
        std::vector<std::byte> bytes(count);
        std::size_t done = 0;
        while (done < count) {
            // ReadFile counts in DWORD; big files come in pieces.
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
            DWORD got = 0;
            if (!::ReadFile(file_.get(), bytes.data() + done, ask, &got, nullptr) || got == 0)
                return std::nullopt; // an error, or the file is shorter than asked
            done += got;
        }
        return bytes;
    }

    void close() override { file_.reset(); }

private:
    UniqueKernelHandle file_;
};

} // namespace

std::optional<std::uint64_t> Win32FileSystem::fileLength(const std::u16string& path) const {
    const auto data = attributesOf(path);
    if (!data || (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // The high half is shifted into the upper 32 bits. For example, high 1 and low 16 give
    // 4294967312.
    return (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
}

bool Win32FileSystem::folderExists(const std::u16string& path) const {
    const auto data = attributesOf(path);
    // False also when the attributes cannot be read, so a missing path and an unreadable one look
    // alike.
    return data && (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::vector<FileEntry>>
Win32FileSystem::listFiles(const std::u16string& folder) const {
    const auto native = nativePath(folder);
    if (!native)
        return std::nullopt;
    // The path is not empty here, because nativePath refuses empty paths, so back() is defined.
    // For example, "C:\" gives the prefix "C:\" and the pattern "C:\*", while "C:\data" gives
    // "C:\data\" and "C:\data\*".
    const bool endsInSeparator = native->back() == L'\\' || native->back() == L'/';
    const std::wstring prefix = endsInSeparator ? *native : *native + L'\\';
    const std::wstring pattern = prefix + L'*';

    std::vector<FileEntry> files;
    WIN32_FIND_DATAW found{};
    // The search handle closes when it leaves scope, on every return below.
    const UniqueHandle<FindTraits> search(::FindFirstFileW(pattern.c_str(), &found));
    if (!search) {
        // A drive's root holds no "." and ".." entries, so an empty one matches nothing.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND)
            return files;
        return std::nullopt;
    }
    do {
        // Subfolders are skipped, and so are "." and "..", which carry the directory attribute, so
        // only files are listed.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::wstring name = found.cFileName;
        // Each entry holds the bare name and the full path, built from the same prefix the search
        // used.
        files.push_back(FileEntry{fromWide(name), fromWide(prefix + name)});
    } while (::FindNextFileW(search.get(), &found));
    // FindNextFileW returns FALSE both at the end and on error. Only ERROR_NO_MORE_FILES means the
    // list is complete; any other error makes the whole result none rather than a partial list.
    if (::GetLastError() != ERROR_NO_MORE_FILES)
        return std::nullopt;
    return files;
}

bool Win32FileSystem::createFolder(const std::u16string& path) {
    const auto native = nativePath(path);
    // CreateDirectoryW creates one level only, so this is false when the parent is missing or the
    // folder already exists.
    return native && ::CreateDirectoryW(native->c_str(), nullptr);
}

std::unique_ptr<ReadableFile> Win32FileSystem::openRead(const std::u16string& path) {
    const auto native = nativePath(path);
    if (!native)
        return nullptr;
    // Sharing read, write and delete lets other programs use the file while it is open.
    // OPEN_EXISTING never creates the file.
    UniqueKernelHandle file(::CreateFileW(native->c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return nullptr;
    // A folder opens too (with backup semantics only, but be sure): it has no bytes to read.
    BY_HANDLE_FILE_INFORMATION info{};
    // When GetFileInformationByHandle fails, the handle is still returned as a file.
    if (::GetFileInformationByHandle(file.get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    // The handle moves into the reader, which closes it on close() or when the reader is
    // destroyed.
    return std::make_unique<Win32ReadableFile>(std::move(file));
}

} // namespace vc::win32
