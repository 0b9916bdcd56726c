// The Linux file system adapter on real files: lengths, listings, reads, and who may change a
// path after chmod and chown.
#include "platform/posix/PosixFileSystem.h"

#include "TempDir.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <dirent.h>

namespace vc {
namespace {

using namespace std::string_literals;

// The adapter takes UTF-16 paths; these are converted from the narrow path by fromUtf8, so test
// paths must be valid UTF-8.
std::u16string u16(const std::filesystem::path& path) {
    return fromUtf8(path.string());
}

// Copies byte for byte, embedded NULs included, so reads can be compared with std::string content.
std::string bytesAsText(const std::vector<std::byte>& bytes) {
    std::string out;
    for (const std::byte b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

// readdir's own order, for comparing with the listing.
std::vector<std::string> readdirOrder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // If opendir fails, the condition yields nullptr at once and an empty list comes back.
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr)
        names.emplace_back(entry->d_name);
    if (dir)
        ::closedir(dir);
    return names;
}

TEST(PosixFileSystem, FileLengthIsForRegularFilesOnly) {
    const test::TempDir dir;
    dir.write("French.txt", "\r\nStart=>D\xE9marrer\r\n");
    dir.write("empty.txt", "");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "French.txt", dir / "link.txt");
    PosixFileSystem fs;

    // Two CRLF pairs, the eight characters before the accent, one byte 0xE9 and the six after it
    // make 2 + 8 + 1 + 6 + 2 = 19; the symlink gives its target's length.
    EXPECT_EQ(fs.fileLength(u16(dir / "French.txt")), 19u);
    EXPECT_EQ(fs.fileLength(u16(dir / "link.txt")), 19u);
    EXPECT_EQ(fs.fileLength(u16(dir / "empty.txt")), 0u);
    EXPECT_EQ(fs.fileLength(u16(dir / "missing.txt")), std::nullopt);
    // Folders, missing paths and the empty path give nullopt, keeping 0 for a real empty file.
    EXPECT_EQ(fs.fileLength(u16(dir / "sub")), std::nullopt);
    EXPECT_EQ(fs.fileLength(u""), std::nullopt);
    // At the system call an embedded NUL would cut the path short to French.txt; the adapter
    // refuses such a path instead.
    EXPECT_EQ(fs.fileLength(u16(dir / "French.txt") + u'\0' + u"x"), std::nullopt);
}

TEST(PosixFileSystem, FolderExistsOnlyForFolders) {
    const test::TempDir dir;
    dir.write("file", "x");
    std::filesystem::create_directory(dir / "sub");
    PosixFileSystem fs;

    EXPECT_TRUE(fs.folderExists(u16(dir.path())));
    EXPECT_TRUE(fs.folderExists(u16(dir / "sub")));
    // A trailing slash still names the folder.
    EXPECT_TRUE(fs.folderExists(u16(dir.path()) + u"/"));
    EXPECT_FALSE(fs.folderExists(u16(dir / "file")));
    EXPECT_FALSE(fs.folderExists(u16(dir / "missing")));
    EXPECT_FALSE(fs.folderExists(u""));
}

TEST(PosixFileSystem, ListsRegularFilesInReaddirOrderWithFullPaths) {
    const test::TempDir dir;
    for (const char* name : {"French.txt", "french.txt", "German.TXT", "French.txt.bak", "noext",
                             "Fran\xC3\xA7\x61is.txt", " space .txt"})
        dir.write(name, "x");
    // A folder, a dangling link, a FIFO and a name that is not UTF-8, each ending in .txt, sit
    // among the files to show they are left out, while the working link Link.txt is listed.
    std::filesystem::create_directory(dir / "Folder.txt");
    std::filesystem::create_symlink(dir / "French.txt", dir / "Link.txt");
    std::filesystem::create_symlink(dir / "gone", dir / "Dangling.txt");
    ASSERT_EQ(::mkfifo((dir / "Pipe.txt").c_str(), 0600), 0);
    dir.write("Bad\xFFname.txt", "x"); // not UTF-8: could never be named again

    std::vector<std::u16string> expected;
    // The expected order comes from readdir itself, since the listing keeps the directory's own
    // order and is not sorted; only the excluded names are filtered.
    for (const std::string& name : readdirOrder(dir.path())) {
        if (name != "." && name != ".." && name != "Folder.txt" && name != "Dangling.txt" &&
            name != "Pipe.txt" && name != "Bad\xFFname.txt")
            expected.push_back(fromUtf8(name));
    }
    // Seven written files plus Link.txt make eight.
    ASSERT_EQ(expected.size(), 8u);

    PosixFileSystem fs;
    // With or without a trailing slash, full paths must join folder and name with exactly one
    // slash.
    for (const std::u16string& folder : {u16(dir.path()), u16(dir.path()) + u"/"}) {
        const auto listing = fs.listFiles(folder);
        ASSERT_TRUE(listing.has_value());
        std::vector<std::u16string> names;
        for (const FileEntry& entry : *listing) {
            names.push_back(entry.name);
            EXPECT_EQ(entry.fullPath, u16(dir.path()) + u"/" + entry.name);
            // Each listed path can be sized, so each one names a regular file that can be reached
            // as given.
            EXPECT_TRUE(fs.fileLength(entry.fullPath).has_value()) << toUtf8(entry.fullPath);
        }
        EXPECT_EQ(names, expected);
    }
}

TEST(PosixFileSystem, FoldersThatCannotBeListedGiveNone) {
    const test::TempDir dir;
    dir.write("file", "x");
    PosixFileSystem fs;

    EXPECT_EQ(fs.listFiles(u16(dir / "missing")), std::nullopt);
    EXPECT_EQ(fs.listFiles(u16(dir / "file")), std::nullopt);
    EXPECT_EQ(fs.listFiles(u""), std::nullopt);
    // This folder holds only "file", so exactly one entry is expected.
    const auto empty = fs.listFiles(u16(dir.path()) + u"/");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 1u);
}

TEST(PosixFileSystem, CreatesOneFolderLevelOnly) {
    const test::TempDir dir;
    PosixFileSystem fs;

    EXPECT_TRUE(fs.createFolder(u16(dir / "lang")));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "lang"));
    // An existing folder counts as a failure, and missing parents are not created.
    EXPECT_FALSE(fs.createFolder(u16(dir / "lang"))); // already there
    EXPECT_FALSE(fs.createFolder(u16(dir / "missing/lang")));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_FALSE(fs.createFolder(u""));
}

TEST(PosixFileSystem, ReadsRawBytesFromTheStartAndCloses) {
    const test::TempDir dir;
    const std::string content = "\xEF\xBB\xBFheading\r\nStop=>Arr\xEAter\r\n\0tail"s;
    dir.write("French.txt", content);
    PosixFileSystem fs;

    auto file = fs.openRead(u16(dir / "French.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->length(), content.size());
    // Each call reads from offset 0 whatever came before, and asking for more bytes than the file
    // holds gives nullopt, not a short read.
    const auto all = file->readFromStart(content.size());
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(bytesAsText(*all), content);
    const auto head = file->readFromStart(3); // always from the start
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(bytesAsText(*head), "\xEF\xBB\xBF");
    EXPECT_EQ(file->readFromStart(content.size() + 1), std::nullopt); // shorter than asked
    file->close();
    // Once closed, the handle answers nullopt for both its length and its reads.
    EXPECT_EQ(file->length(), std::nullopt);
    EXPECT_EQ(file->readFromStart(1), std::nullopt);
    file->close(); // twice is harmless
}

TEST(PosixFileSystem, OpensOnlyRegularFiles) {
    const test::TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    PosixFileSystem fs;

    EXPECT_EQ(fs.openRead(u16(dir / "missing")), nullptr);
    EXPECT_EQ(fs.openRead(u16(dir / "sub")), nullptr);
    // The FIFO must neither be opened nor waited on, so this call has to return, with nullptr.
    EXPECT_EQ(fs.openRead(u16(dir / "pipe")), nullptr); // and does not hang waiting for a writer
    EXPECT_EQ(fs.openRead(u""), nullptr);
}

// Who may change a path, read from its owner and mode as chmod and chown leave them.
struct ModeCase {
    const char* name;
    bool folder;
    mode_t mode;
    unsigned othersMay;
};

std::ostream& operator<<(std::ostream& os, const ModeCase& c) {
    return os << c.name;
}

class PosixProtection : public testing::TestWithParam<ModeCase> {};

TEST_P(PosixProtection, FollowsTheMode) {
    const test::TempDir dir;
    const ModeCase& c = GetParam();
    // For a folder only the path is built and the folder is created below; write() makes the file
    // and returns its path.
    const auto path = c.folder ? dir / "folder" : dir.write("file", "x");
    if (c.folder)
        std::filesystem::create_directory(path);
    // chmod sets the bits exactly, regardless of umask, so protection() sees the row's mode.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const auto p = PosixFileSystem{}.protection(u16(path));
    ASSERT_TRUE(p.has_value());
    // TempDir's folder is created by the user running the test, so the owner is trusted in every
    // row.
    EXPECT_TRUE(p->ownerTrusted) << "made by the user the test runs as";
    EXPECT_EQ(p->othersMay, c.othersMay);
}

// Write permission on a file lets others write and append; on a folder it also lets them delete
// children unless the sticky bit is set.
constexpr unsigned kAdd = change::kWriteContent | change::kAppendContent;

// 0757 lets other users write into the folder, adding and removing entries: kAdd | kDeleteChild.
// 01777 adds the sticky bit, which on Linux lets only an entry's owner remove it, leaving kAdd.
// 0646 on a file gives kAdd alone.
INSTANTIATE_TEST_SUITE_P(
    Modes, PosixProtection,
    testing::Values(ModeCase{"Folder755", true, 0755, 0u}, ModeCase{"Folder700", true, 0700, 0u},
                    ModeCase{"FolderOthersMayWrite", true, 0757, kAdd | change::kDeleteChild},
                    ModeCase{"StickyFolderOthersMayWrite", true, 01777, kAdd},
                    ModeCase{"File644", false, 0644, 0u},
                    ModeCase{"FileOthersMayWrite", false, 0646, kAdd}),
    [](const auto& param) { return std::string(param.param.name); });

// chown needs root: these run where the tests run as root, as in CI.
class PosixOwnership : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (::geteuid() != 0)
            GTEST_SKIP() << "chown to another user or group needs root";
        path = dir / "folder";
        std::filesystem::create_directory(path);
        ASSERT_EQ(::chmod(path.c_str(), 0775), 0);
    }
    // Builds a new adapter on each call, so it reads the owner and mode as the test's chown left
    // them.
    std::optional<Protection> read() const { return PosixFileSystem{}.protection(u16(path)); }

    test::TempDir dir;
    std::filesystem::path path;
};

TEST_F(PosixOwnership, AnotherUsersFolderIsNotTrusted) {
    // The static_cast to -1 for the group leaves the group unchanged, so only the owner moves.
    ASSERT_EQ(::chown(path.c_str(), 65534, static_cast<gid_t>(-1)), 0); // nobody
    const auto p = read();
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(p->ownerTrusted);
}

TEST_F(PosixOwnership, AGroupWithAnotherUserInItMayWrite) {
    // daemon's own group: the user daemon is in it.
    ASSERT_EQ(::chown(path.c_str(), 0, 1), 0);
    const auto p = read();
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(p->ownerTrusted);
    // With mode 0775 the group may write, and because group 1 holds a user other than trusted
    // ones, that group write is counted as others adding and deleting.
    EXPECT_EQ(p->othersMay, kAdd | change::kDeleteChild);
}

TEST_F(PosixOwnership, AGroupWithNobodyButTrustedUsersDoesNotCount) {
    // root's own group, as a user's private group is for that user under umask 002.
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    const auto p = read();
    ASSERT_TRUE(p.has_value());
    // Group 0 holds only trusted users, so its write bit from 0775 gives no one else any change.
    EXPECT_EQ(p->othersMay, 0u);
}

TEST(PosixFileSystem, FinalPathResolvesLinksAndParentsEndAtTheRoot) {
    const test::TempDir dir;
    std::filesystem::create_directories(dir / "real" / "inner");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    PosixFileSystem fs;
    // canonical also resolves links in the temporary folder's own path, so the expected value is
    // fully resolved, like finalPath's result.
    const auto real = std::filesystem::canonical(dir / "real" / "inner");
    EXPECT_EQ(fs.finalPath(u16(dir / "link" / "inner")), u16(real));
    // A trailing slash does not change the resolved path.
    EXPECT_EQ(fs.finalPath(u16(dir / "link" / "inner") + u"/"), u16(real));
    EXPECT_EQ(fs.finalPath(u16(dir / "missing")), std::nullopt);
    EXPECT_EQ(fs.protection(u16(dir / "missing")), std::nullopt);

    // Parents are taken from the text alone: the paths need not exist, a trailing slash is dropped
    // first, a top-level folder's parent is /, and / has none.
    EXPECT_EQ(fs.parentFolder(u"/srv/parlavo"), u"/srv");
    EXPECT_EQ(fs.parentFolder(u"/srv/parlavo/"), u"/srv");
    EXPECT_EQ(fs.parentFolder(u"/srv"), u"/");
    EXPECT_EQ(fs.parentFolder(u"/"), std::nullopt);
}

} // namespace
} // namespace vc
