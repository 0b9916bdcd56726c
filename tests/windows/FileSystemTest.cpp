// The file system adapter on real files in a folder of the test's own.
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Handles.h"

#include <aclapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using vc::win32::fromWide;
using vc::win32::toWide;

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // The buffer holds MAX_PATH + 1 characters, the same size passed to GetTempPathW. The zero
        // fill keeps the text terminated.
        wchar_t temp[MAX_PATH + 1] = {};
        // GetTempPathW returns 0 on failure. Its path ends in a backslash, so the folder name
        // below is appended without a separator.
        ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
        // The fixed name plus the process id keeps two test programs running at once out of each
        // other's folders.
        root = fromWide(temp) + u"vctool files test " +
               fromWide(std::to_wstring(::GetCurrentProcessId()));
        // A folder left behind by a crashed run that had the same process id is removed first.
        // Otherwise CreateDirectoryW would fail, because it refuses an existing folder.
        removeTree(toWide(root));
        ASSERT_TRUE(::CreateDirectoryW(toWide(root).c_str(), nullptr));
    }
    // The whole tree is removed whatever the test did. Errors are ignored, so an entry still held
    // open stays behind.
    void TearDown() override { removeTree(toWide(root)); }

    // Deletes depth first: files are deleted and subfolders emptied before the folder itself,
    // because RemoveDirectoryW removes only empty folders. A path that doesn't exist finds no
    // entries, and the last call simply fails.
    static void removeTree(const std::wstring& path) {
        WIN32_FIND_DATAW found{};
        // The pattern path\* lists every entry, including the "." and ".." entries that name the
        // folder itself and its parent.
        HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // Recursing into "." or ".." would revisit this folder or climb into the parent
                // and delete outside the test folder.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring child = path + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(child);
                else
                    ::DeleteFileW(child.c_str());
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryW(path.c_str());
    }

    // Creates root\name, or empties it if it exists, writes content as raw bytes, and returns the
    // full path. Share mode 0 means no one else can open the file while this handle is held.
    std::u16string write(const std::u16string& name, const std::string& content) {
        const std::u16string path = root + u"\\" + name;
        vc::win32::UniqueKernelHandle file(::CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0,
                                                         nullptr, CREATE_ALWAYS,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions
        // returning void.
        EXPECT_TRUE(file);
        // The write's result isn't checked. Tests that compare lengths or contents catch a short
        // write.
        DWORD written = 0;
        ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                    nullptr);
        return path;
    }

    // The test's own folder, with no trailing backslash. Each test builds its paths as root +
    // u"\\" + name.
    std::u16string root;
    vc::win32::Win32FileSystem files;
};

// Each case is checked against both queries. fileLength is engaged only for an existing file, and
// folderExists is true only for folders.
TEST_F(Files, LengthsAndFoldersByPath) {
    const auto french = write(u"French.txt", "Stop=>Arr\xEAter\r\n");
    const auto empty = write(u"Empty.txt", "");
    ASSERT_TRUE(files.createFolder(root + u"\\Sub"));

    // French.txt expects 15: "Stop" is 4 bytes, "=>" 2, "Arr" 3, the escaped byte 1, "ter" 3, CR
    // LF 2. The last case is built with an explicit length of 12, so it keeps a NUL after root. A
    // call that stopped at that NUL would see root, a folder, but the case expects neither a
    // length nor a folder.
    const struct {
        std::u16string path;
        std::optional<std::uint64_t> length;
        bool folder;
    } cases[] = {
        {french, 15, false},
        {empty, 0, false},
        {root + u"\\Missing.txt", std::nullopt, false},
        {root + u"\\Sub", std::nullopt, true},
        {root, std::nullopt, true},
        {root + u"\\", std::nullopt, true},
        {u"", std::nullopt, false},
        {root + std::u16string(u"\0\\French.txt", 12), std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The length of the path after a round trip through wide text is printed to tell which
        // case failed.
        EXPECT_EQ(files.fileLength(c.path), c.length) << fromWide(toWide(c.path)).size();
        EXPECT_EQ(files.folderExists(c.path), c.folder);
    }
}

// Only files are listed, each with its bare name and its full path. Order isn't part of the
// result, so both sides are sorted before comparing.
TEST_F(Files, ListsFilesOnlyWithFullPaths) {
    write(u"French.txt", "x");
    write(u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439.txt", "y");
    // A folder with a file-like name shows that entries are told apart by attribute, not by name.
    ASSERT_TRUE(files.createFolder(root + u"\\German.txt")); // a folder, not a file

    // With or without a trailing backslash on the folder, the full paths must come out with
    // exactly one separator.
    for (const std::u16string& folder : {root, root + u"\\"}) {
        const auto listed = files.listFiles(folder);
        ASSERT_TRUE(listed);
        std::vector<std::u16string> names, paths;
        for (const auto& f : *listed) {
            names.push_back(f.name);
            paths.push_back(f.fullPath);
        }
        std::sort(names.begin(), names.end());
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(names, (std::vector<std::u16string>{
                             u"French.txt", u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439.txt"}));
        EXPECT_EQ(paths, (std::vector<std::u16string>{
                             root + u"\\French.txt",
                             root + u"\\\u0420\u0443\u0441\u0441\u043A\u0438\u0439.txt"}));
    }
    // An existing empty folder gives an engaged but empty list. A missing folder and an empty path
    // give no list at all, so callers can tell the two apart.
    ASSERT_TRUE(files.createFolder(root + u"\\Empty"));
    const auto none = files.listFiles(root + u"\\Empty");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(files.listFiles(root + u"\\Missing"));
    EXPECT_FALSE(files.listFiles(u""));
}

// Only the last path component is created. The call fails when that folder already exists or its
// parent is missing, and a failed nested call leaves no parent behind.
TEST_F(Files, CreatesOneFolderLevelOnly) {
    EXPECT_TRUE(files.createFolder(root + u"\\lang"));
    EXPECT_TRUE(files.folderExists(root + u"\\lang"));
    EXPECT_FALSE(files.createFolder(root + u"\\lang")) << "already there";
    EXPECT_FALSE(files.createFolder(root + u"\\a\\b")) << "parent missing";
    EXPECT_FALSE(files.folderExists(root + u"\\a"));
    EXPECT_FALSE(files.createFolder(u""));
}

// An open file reports its length and reads from offset 0 on every call, while the file stays open
// for other writers.
TEST_F(Files, ReadsRawBytesFromTheStartWhileOthersMayWrite) {
    const std::string content = "Start=>D\xE9marrer\r\nStop=>Arr\xEAter\r\n";
    const auto path = write(u"French.txt", content);
    auto file = files.openRead(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->length(), content.size());
    // Another program may hold the file open for writing meanwhile.
    vc::win32::UniqueKernelHandle writer(
        ::CreateFileW(toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // CreateFileW fails with a sharing violation unless every handle already open allows write
    // sharing. So this succeeding proves openRead's handle grants FILE_SHARE_WRITE.
    EXPECT_TRUE(writer);
    for (int pass = 0; pass < 2; ++pass) { // each read starts from the start
        const auto read = file->readFromStart(content.size());
        ASSERT_TRUE(read);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->data()), read->size()), content);
    }
    // One byte more than the file holds fails as a whole; no short buffer is returned.
    EXPECT_FALSE(file->readFromStart(content.size() + 1)) << "shorter than asked";
    // After close, length and reads give nothing rather than using the closed handle.
    file->close();
    EXPECT_FALSE(file->length());
    EXPECT_FALSE(file->readFromStart(1));

    // A missing file, a folder and an empty path are all refused at open.
    EXPECT_FALSE(files.openRead(root + u"\\Missing.txt"));
    EXPECT_FALSE(files.openRead(root));
    EXPECT_FALSE(files.openRead(u""));
}

// Who may change a file or folder, from its owner and DACL. Under Wine a file's DACL follows
// its Unix mode: a DACL set here is kept as that mode, as chmod would leave it.
class Protection : public Files {
protected:
    // Replaces the DACL of path with entries for the owner (full) and Everyone (everyoneMay);
    // none for Everyone when everyoneMay is 0.
    void setEveryone(const std::u16string& path, DWORD everyoneMay) {
        // Entry 0 is the owner's full access. Entry 1 copies it and then changes only the rights
        // and the trustee.
        EXPLICIT_ACCESSW entries[2] = {};
        PSID everyone = nullptr;
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        // The well-known Everyone SID has the world authority and one sub-authority,
        // SECURITY_WORLD_RID. It is released with FreeSid at the end.
        ASSERT_TRUE(::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                               &everyone));
        entries[0].grfAccessPermissions = GENERIC_ALL;
        entries[0].grfAccessMode = SET_ACCESS;
        entries[0].grfInheritance = NO_INHERITANCE;
        entries[0].Trustee.TrusteeForm = TRUSTEE_IS_NAME;
        // CURRENT_USER is the special trustee name for the calling user. The array is writable
        // because ptstrName is a non-const LPWSTR.
        wchar_t owner[] = L"CURRENT_USER";
        entries[0].Trustee.ptstrName = owner;
        entries[1] = entries[0];
        entries[1].grfAccessPermissions = everyoneMay;
        entries[1].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        // With TRUSTEE_IS_SID, the name field carries the SID pointer cast to the field's type.
        entries[1].Trustee.ptstrName = static_cast<LPWSTR>(everyone);
        PACL acl = nullptr;
        // Passing a count of 1 when everyoneMay is 0 makes entry 1 unused. With no old ACL given,
        // the result holds only these entries, so each call replaces what an earlier call set.
        ASSERT_EQ(::SetEntriesInAclW(everyoneMay ? 2 : 1, entries, nullptr, &acl),
                  static_cast<DWORD>(ERROR_SUCCESS));
        std::wstring native = toWide(path);
        // PROTECTED_DACL_SECURITY_INFORMATION blocks inheritance, so entries from the temp folder
        // above don't reach the result.
        EXPECT_EQ(
            ::SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
        ::LocalFree(acl);
        ::FreeSid(everyone);
    }
};

// A folder and a file created by the user running the test must read as owned by a trusted user,
// with no change rights for others. A missing path and an empty path give no result.
TEST_F(Protection, AFolderAndFileOfTheToolsOwnUserAreSafe) {
    const auto file = write(u"PVVoIPService.exe", "MZ");
    for (const auto& path : {root, file}) {
        const auto p = files.protection(path);
        ASSERT_TRUE(p) << "security of " << std::string(path.begin(), path.end());
        EXPECT_TRUE(p->ownerTrusted) << "owned by the user the test runs as";
        EXPECT_EQ(p->othersMay, 0u);
    }
    EXPECT_FALSE(files.protection(root + u"\\Missing.txt"));
    EXPECT_FALSE(files.protection(u""));
}

// Everyone's write and delete rights on the folder map to kWriteContent and kDeleteChild; write on
// the file maps to kWriteContent. Setting read and execute afterwards replaces the DACL, and
// othersMay returns to 0.
TEST_F(Protection, EveryoneMayWriteReadsAsOthersMayChangeIt) {
    const auto file = write(u"PVVoIPService.exe", "MZ");
    setEveryone(root, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE | FILE_DELETE_CHILD);
    setEveryone(file, FILE_GENERIC_READ | FILE_GENERIC_WRITE);
    const auto folder = files.protection(root);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->othersMay & vc::change::kWriteContent);
    EXPECT_TRUE(folder->othersMay & vc::change::kDeleteChild);
    const auto program = files.protection(file);
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->othersMay & vc::change::kWriteContent);

    // Read and execute only, as mode 755 gives: safe again.
    setEveryone(root, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
    const auto closed = files.protection(root);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->othersMay, 0u);
}

// finalPath resolves to the real path with no trailing separator. parentFolder works on the text
// alone: a drive root keeps its backslash, and a share root or a bare name has no parent.
TEST_F(Protection, FinalPathsAreDrivePathsAndParentsEndAtTheRoot) {
    ASSERT_TRUE(files.createFolder(root + u"\\Sub"));
    const auto real = files.finalPath(root + u"\\Sub\\");
    ASSERT_TRUE(real);
    EXPECT_EQ(real->substr(1, 2), u":\\") << "no \\\\?\\ prefix: " << real->size();
    EXPECT_NE(real->back(), u'\\');
    // The parent of the resolved Sub must equal root resolved the same way, so both sides are
    // compared in finalPath's form.
    EXPECT_EQ(files.parentFolder(*real), files.finalPath(root));
    EXPECT_FALSE(files.finalPath(root + u"\\Missing"));

    const struct {
        std::u16string path;
        std::optional<std::u16string> parent;
    } cases[] = {
        {u"C:\\Program Files\\Parlavo", u"C:\\Program Files"},
        {u"C:\\Program Files\\Parlavo\\", u"C:\\Program Files"},
        {u"C:\\Program Files", u"C:\\"},
        {u"C:\\", std::nullopt},
        {u"\\\\server\\share\\Parlavo", u"\\\\server\\share"},
        {u"\\\\server\\share", std::nullopt},
        {u"Parlavo", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.parentFolder(c.path), c.parent)
            << std::string(c.path.begin(), c.path.end());

    // A share's administrators are the server's: nothing on one can be told safe.
    EXPECT_FALSE(files.protection(u"\\\\server\\share\\Parlavo"));
}

} // namespace
