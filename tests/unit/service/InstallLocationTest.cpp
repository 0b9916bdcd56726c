// Whether the service may be installed from a folder: the rule over what the file system says of
// each path, as a table of cases on an in-memory file system.
#include "service/InstallLocation.h"
#include "platform/Text.h"
#include "tests/support/MemoryPorts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vc {
namespace {

constexpr char16_t kFolder[] = u"C:\\Tools\\Parlavo\\";
constexpr char16_t kProgram[] = u"C:\\Tools\\Parlavo\\PVVoIPService.exe";
constexpr char16_t kXml[] = u"C:\\Tools\\Parlavo\\QuorlaVoIP.xml";

using change::kAppendContent;
using change::kChangeOwner;
using change::kChangePermissions;
using change::kDelete;
using change::kDeleteChild;
using change::kWriteContent;

struct Case {
    const char* name;
    std::function<void(test::MemoryFileSystem&)> arrange;
    const char16_t* refused; // the path reported, or null when the location is safe
    // Where the service is installed from when it is: the program where it really is.
    const char16_t* program = kProgram;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

Protection untrustedOwner() {
    return Protection{false, 0};
}

const Case kCases[] = {
    {"all safe", [](auto&) {}, nullptr},
    // The folder and its files: nobody else may change anything.
    {"others may add files to the folder",
     [](auto& fs) { fs.openTo(u"C:\\Tools\\Parlavo", kWriteContent); }, u"C:\\Tools\\Parlavo"},
    {"others may add sub-folders to the folder",
     [](auto& fs) { fs.openTo(u"C:\\Tools\\Parlavo", kAppendContent); }, u"C:\\Tools\\Parlavo"},
    {"others may rename the folder", [](auto& fs) { fs.openTo(u"C:\\Tools\\Parlavo", kDelete); },
     u"C:\\Tools\\Parlavo"},
    {"others may delete what the folder holds",
     [](auto& fs) { fs.openTo(u"C:\\Tools\\Parlavo", kDeleteChild); }, u"C:\\Tools\\Parlavo"},
    {"others may change the folder's permissions",
     [](auto& fs) { fs.openTo(u"C:\\Tools\\Parlavo", kChangePermissions); }, u"C:\\Tools\\Parlavo"},
    {"the folder's owner is not trusted",
     [](auto& fs) { fs.protections[u"C:\\Tools\\Parlavo"] = untrustedOwner(); },
     u"C:\\Tools\\Parlavo"},
    {"others may write the program", [](auto& fs) { fs.openTo(kProgram, kWriteContent); },
     kProgram},
    {"others may append to the XML file", [](auto& fs) { fs.openTo(kXml, kAppendContent); }, kXml},
    {"others may delete the XML file", [](auto& fs) { fs.openTo(kXml, kDelete); }, kXml},
    {"others may take over the program", [](auto& fs) { fs.openTo(kProgram, kChangeOwner); },
     kProgram},
    {"the program's owner is not trusted",
     [](auto& fs) { fs.protections[kProgram] = untrustedOwner(); }, kProgram},
    {"the program's security cannot be read", [](auto& fs) { fs.unreadable.insert(kProgram); },
     kProgram},
    // Folders above: new entries are allowed, nothing that replaces what is there.
    {"others may add files and folders to the drive's root",
     [](auto& fs) { fs.openTo(u"C:\\", kWriteContent | kAppendContent); }, nullptr},
    {"others may add files to the folder above",
     [](auto& fs) { fs.openTo(u"C:\\Tools", kWriteContent | kAppendContent); }, nullptr},
    {"others may delete what the folder above holds",
     [](auto& fs) { fs.openTo(u"C:\\Tools", kDeleteChild); }, u"C:\\Tools"},
    {"others may rename the folder above", [](auto& fs) { fs.openTo(u"C:\\Tools", kDelete); },
     u"C:\\Tools"},
    {"others may change the root's permissions",
     [](auto& fs) { fs.openTo(u"C:\\", kChangePermissions); }, u"C:\\"},
    {"others may take over the folder above",
     [](auto& fs) { fs.openTo(u"C:\\Tools", kChangeOwner); }, u"C:\\Tools"},
    {"the root's owner is not trusted",
     [](auto& fs) { fs.protections[u"C:\\"] = untrustedOwner(); }, u"C:\\"},
    {"the root's security cannot be read", [](auto& fs) { fs.unreadable.insert(u"C:\\"); },
     u"C:\\"},
    // Links: what counts is where a path really leads, and the service is installed from there.
    {"the folder is a link into a folder that others may change",
     [](auto& fs) {
         fs.links[u"C:\\Tools\\Parlavo"] = u"C:\\Users\\Public\\Parlavo";
         fs.openTo(u"C:\\Users\\Public", kDeleteChild);
     },
     u"C:\\Users\\Public"},
    {"the folder is a link into a safe folder",
     [](auto& fs) {
         fs.links[u"C:\\Tools\\Parlavo"] = u"D:\\Parlavo";
         fs.folders[u"D:\\Parlavo"];
     },
     nullptr, u"D:\\Parlavo\\PVVoIPService.exe"},
    // A junction that anyone may make in C:\ (others may add to it, as by default), leading
    // into a safe folder: it could be pointed elsewhere later, so the service is installed from
    // where it leads now, never through it.
    {"the folder is reached through a junction that others may re-point",
     [](auto& fs) {
         fs.links[u"C:\\Tools"] = u"C:\\Program Files\\Korrimat";
         fs.folders[u"C:\\Program Files\\Korrimat\\Parlavo"];
         fs.openTo(u"C:\\", kWriteContent | kAppendContent);
     },
     nullptr, u"C:\\Program Files\\Korrimat\\Parlavo\\PVVoIPService.exe"},
    {"the program is a link to a file elsewhere",
     [](auto& fs) { fs.links[kProgram] = u"D:\\Shared\\PVVoIPService.exe"; },
     u"D:\\Shared\\PVVoIPService.exe"},
    // Everything in the folder: a DLL beside the program is loaded by it, as the system.
    {"others may write a DLL beside the program",
     [](auto& fs) {
         fs.addFile(u"C:\\Tools\\Parlavo", u"helper.dll", "MZ");
         fs.openTo(u"C:\\Tools\\Parlavo\\helper.dll", kWriteContent);
     },
     u"C:\\Tools\\Parlavo\\helper.dll"},
    {"the folder hands the right to write down to what is put in it",
     [](auto& fs) { fs.handsDown(u"C:\\Tools\\Parlavo", kWriteContent); }, u"C:\\Tools\\Parlavo"},
    {"a folder above hands rights down: only to what others put there",
     [](auto& fs) { fs.handsDown(u"C:\\Tools", change::kAll); }, nullptr},
    {"the folder cannot be listed", [](auto& fs) { fs.folders.erase(u"C:\\Tools\\Parlavo"); },
     u"C:\\Tools\\Parlavo"},
    {"the folder cannot be resolved", [](auto& fs) { fs.unresolvable.insert(kFolder); }, kFolder},
};

class InstallLocationRule : public testing::TestWithParam<Case> {};

// The tool's folder with both files in it, everything safe unless a case says otherwise.
test::MemoryFileSystem toolFolder() {
    test::MemoryFileSystem fs;
    fs.addFile(u"C:\\Tools\\Parlavo", u"PVVoIPService.exe", "MZ");
    fs.addFile(u"C:\\Tools\\Parlavo", u"QuorlaVoIP.xml", "<x/>");
    return fs;
}

TEST_P(InstallLocationRule, RefusesWhatOthersCouldChange) {
    test::MemoryFileSystem fs = toolFolder();
    GetParam().arrange(fs);
    const InstallLocation got =
        checkInstallLocation(fs, kFolder, {u"PVVoIPService.exe", u"QuorlaVoIP.xml"});
    if (GetParam().refused == nullptr) {
        EXPECT_EQ(got.refused, std::nullopt) << "refused " << toUtf8(got.refused.value_or(u""));
        ASSERT_EQ(got.files.size(), 2u);
        EXPECT_EQ(toUtf8(got.files[0]), toUtf8(GetParam().program));
    } else {
        EXPECT_EQ(toUtf8(got.refused.value_or(u"(nothing)")), toUtf8(GetParam().refused));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallLocationRule, testing::ValuesIn(kCases),
                         [](const auto& param) {
                             std::string name;
                             for (const char c : std::string(param.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(InstallLocationWalk, ReadsEveryFolderUpToTheRootAndEveryFileOnce) {
    test::MemoryFileSystem fs = toolFolder();
    ASSERT_EQ(checkInstallLocation(fs, kFolder, {u"PVVoIPService.exe", u"QuorlaVoIP.xml"}).refused,
              std::nullopt);
    std::vector<std::string> reads;
    for (const auto& path : fs.protectionReads)
        reads.push_back(toUtf8(path));
    EXPECT_EQ(reads, (std::vector<std::string>{"C:\\Tools\\Parlavo", "C:\\Tools", "C:\\",
                                               toUtf8(kProgram), toUtf8(kXml)}));
}

TEST(InstallLocationWalk, WorksOnPosixPaths) {
    test::MemoryFileSystem fs;
    fs.folders[u"/srv/parlavo"];
    fs.openTo(u"/srv", kDeleteChild);
    EXPECT_EQ(checkInstallLocation(fs, u"/srv/parlavo/", {u"PVVoIPService.exe"}).refused,
              std::u16string(u"/srv"));
    fs.openTo(u"/srv", kWriteContent | kAppendContent); // a sticky /tmp, say
    const InstallLocation ok = checkInstallLocation(fs, u"/srv/parlavo/", {u"PVVoIPService.exe"});
    EXPECT_EQ(ok.refused, std::nullopt);
    EXPECT_EQ(ok.files, std::vector<std::u16string>{u"/srv/parlavo/PVVoIPService.exe"});
}

} // namespace
} // namespace vc
