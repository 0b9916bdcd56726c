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
    // Links: what counts is where a path really leads.
    {"the folder is a link into a folder that others may change",
     [](auto& fs) {
         fs.links[u"C:\\Tools\\Parlavo"] = u"C:\\Users\\Public\\Parlavo";
         fs.openTo(u"C:\\Users\\Public", kDeleteChild);
     },
     u"C:\\Users\\Public"},
    {"the folder is a link into a safe folder",
     [](auto& fs) { fs.links[u"C:\\Tools\\Parlavo"] = u"D:\\Parlavo"; }, nullptr},
    {"the program is a link to a file that others may write",
     [](auto& fs) {
         fs.links[kProgram] = u"D:\\Shared\\PVVoIPService.exe";
         fs.openTo(u"D:\\Shared\\PVVoIPService.exe", kWriteContent);
     },
     u"D:\\Shared\\PVVoIPService.exe"},
    {"the program is a link into a folder whose entries others may delete",
     [](auto& fs) {
         fs.links[kProgram] = u"D:\\Shared\\PVVoIPService.exe";
         fs.openTo(u"D:\\Shared", kDeleteChild);
     },
     u"D:\\Shared"},
    {"the folder cannot be resolved", [](auto& fs) { fs.unresolvable.insert(kFolder); }, kFolder},
};

class InstallLocation : public testing::TestWithParam<Case> {};

TEST_P(InstallLocation, RefusesWhatOthersCouldChange) {
    test::MemoryFileSystem fs;
    GetParam().arrange(fs);
    const auto refused =
        pathOthersCanChange(fs, kFolder, {u"PVVoIPService.exe", u"QuorlaVoIP.xml"});
    if (GetParam().refused == nullptr)
        EXPECT_EQ(refused, std::nullopt) << "refused " << toUtf8(refused.value_or(u""));
    else
        EXPECT_EQ(toUtf8(refused.value_or(u"(nothing)")), toUtf8(GetParam().refused));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallLocation, testing::ValuesIn(kCases), [](const auto& param) {
    std::string name;
    for (const char c : std::string(param.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(InstallLocationWalk, ReadsEveryFolderUpToTheRootOnce) {
    test::MemoryFileSystem fs;
    ASSERT_EQ(pathOthersCanChange(fs, kFolder, {u"PVVoIPService.exe", u"QuorlaVoIP.xml"}),
              std::nullopt);
    std::vector<std::string> reads;
    for (const auto& path : fs.protectionReads)
        reads.push_back(toUtf8(path));
    EXPECT_EQ(reads, (std::vector<std::string>{"C:\\Tools\\Parlavo", "C:\\Tools", "C:\\",
                                               toUtf8(kProgram), toUtf8(kXml)}));
}

TEST(InstallLocationWalk, WorksOnPosixPaths) {
    test::MemoryFileSystem fs;
    fs.openTo(u"/srv", kDeleteChild);
    EXPECT_EQ(pathOthersCanChange(fs, u"/srv/parlavo/", {u"PVVoIPService.exe", u"QuorlaVoIP.xml"}),
              std::u16string(u"/srv"));
    fs.openTo(u"/srv", kWriteContent | kAppendContent); // a sticky /tmp, say
    EXPECT_EQ(pathOthersCanChange(fs, u"/srv/parlavo/", {u"PVVoIPService.exe", u"QuorlaVoIP.xml"}),
              std::nullopt);
}

} // namespace
} // namespace vc
