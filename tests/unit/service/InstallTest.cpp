// Creating the service and its description, call by call, on a recording ServiceApi.
#include "service/Install.h"
#include "tests/unit/service/RecordingServiceApi.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vc::test {
namespace {

using Trace = std::vector<std::string>;
using Text = std::optional<std::u16string>;

// Holds no space, so the quoting rule leaves it as given and tests can compare binaryPathName with
// it directly.
const std::u16string kProgram = u"C:\\Parlavo\\PVVoIPService.exe";
// The key WriteServiceDescription opens or creates under the local-machine root;
// InstallVoiceService writes to it even when another service name is passed.
const std::u16string kKeyPath = u"SYSTEM\\CurrentControlSet\\Services\\ParlavoVC";

// Each test gets a fresh double and an Install built on it; api is declared first so it already
// exists when install is constructed from it, and no test sees another's calls.
struct InstallFixture : ::testing::Test {
    RecordingServiceApi api;
    Install install{api};

    // The Start command's call.
    bool installAsStartDoes(const std::u16string& program = kProgram) {
        // Not interactive, automatic start, and no machine, start name or password: the row of the
        // flags table that gives service type 0x10 and start type 2.
        return install.InstallVoiceService(program, u"ParlavoVC", u"PV Voice Chat Server", false,
                                           true, std::nullopt, std::nullopt, std::nullopt);
    }
    // Reads the first CreateService call; at(0) throws when none was made, which fails the test
    // instead of dereferencing an empty create.
    CreateServiceArgs created() const { return *api.callsOf(Op::CreateService).at(0).create; }
};

// Pins the whole happy path: the service handle is closed before the manager, and the description
// is written only after both are closed, through a key of its own.
TEST_F(InstallFixture, StartCommandsCallCreatesAnAutomaticOwnProcessServiceThenDescribesIt) {
    EXPECT_TRUE(installAsStartDoes());
    EXPECT_EQ(api.trace(), (Trace{"OpenSCManager", "CreateService", "CloseServiceHandle(service)",
                                  "CloseServiceHandle(manager)", "RegOpenKeyEx", "RegSetValueEx"}));

    // The local machine's default database, asked only for the right to create services.
    const RecordedCall manager = api.callsOf(Op::OpenSCManager).at(0);
    EXPECT_EQ(manager.machineName, std::nullopt);
    EXPECT_EQ(manager.databaseName, std::nullopt);
    EXPECT_EQ(manager.access, scm::kManagerCreateService);

    const CreateServiceArgs args = created();
    // CreateService must receive exactly the handle OpenSCManager returned.
    EXPECT_EQ(args.manager, manager.returnedHandle);
    EXPECT_EQ(args.serviceName, u"ParlavoVC");
    EXPECT_EQ(args.displayName, Text(u"PV Voice Chat Server"));
    EXPECT_EQ(args.desiredAccess, 0xF01FFu);
    EXPECT_EQ(args.serviceType, 0x10u);
    EXPECT_EQ(args.startType, 2u);
    EXPECT_EQ(args.errorControl, 0u);
    EXPECT_EQ(args.binaryPathName, kProgram);
    // The load order group is the literal text "1", and a tag pointer is passed holding 1; the
    // double records that value on entry, before the call could change it.
    EXPECT_EQ(args.loadOrderGroup, Text(u"1"));
    EXPECT_NE(args.tagId, nullptr);
    EXPECT_EQ(api.callsOf(Op::CreateService).at(0).tagOnEntry, 1u);
    EXPECT_EQ(args.dependencies, std::nullopt);
    EXPECT_EQ(args.serviceStartName, std::nullopt);
    EXPECT_EQ(args.password, std::nullopt);

    const RecordedCall open = api.callsOf(Op::RegOpenKeyEx).at(0);
    EXPECT_EQ(open.root, kHkeyLocalMachine);
    EXPECT_EQ(open.text, kKeyPath);
    EXPECT_EQ(open.options, 0u);
    // The same mask 0xF003F is expected again when the key has to be created.
    EXPECT_EQ(open.access, 0xF003Fu);
    const RecordedCall set = api.callsOf(Op::RegSetValueEx).at(0);
    // The value goes through the key just opened, and its text is not the display name passed in.
    EXPECT_EQ(set.handle, open.returnedHandle);
    EXPECT_EQ(set.text, u"Parlavo Voice Chat Server");

    // Every service and manager handle was closed exactly once; registry keys sit in a separate
    // set and are not checked here.
    EXPECT_TRUE(api.openHandles().empty());
    EXPECT_EQ(api.badCloses(), 0);
}

// One row of the flags table: the two booleans given and the service and start types CreateService
// must receive.
struct FlagsCase {
    bool interactive;
    bool autoStart;
    std::uint32_t serviceType;
    std::uint32_t startType;
};

// Lets gtest print a failing row readably instead of as raw bytes.
void PrintTo(const FlagsCase& c, std::ostream* os) {
    *os << "interactive " << c.interactive << ", auto start " << c.autoStart;
}

class CreationFlags : public InstallFixture, public ::testing::WithParamInterface<FlagsCase> {};

// Only the first CreateService call is read, so each row relies on its own fresh fixture.
TEST_P(CreationFlags, GiveServiceTypeAndStartType) {
    const FlagsCase& c = GetParam();
    install.InstallVoiceService(kProgram, u"ParlavoVC", u"PV Voice Chat Server", c.interactive,
                                c.autoStart, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(created().serviceType, c.serviceType);
    EXPECT_EQ(created().startType, c.startType);
}

// Interactive adds 0x100 to the service type (0x10 becomes 0x110) and autoStart alone picks start
// type 2 over 3; all four combinations show the two flags act independently.
INSTANTIATE_TEST_SUITE_P(
    Table, CreationFlags,
    ::testing::Values(FlagsCase{false, true, 0x10, 2}, FlagsCase{true, true, 0x110, 2},
                      FlagsCase{false, false, 0x10, 3}, FlagsCase{true, false, 0x110, 3}),
    [](const auto& testCase) {
        // Builds names such as OwnAuto or InteractiveDemand, which must be unique and alphanumeric
        // for gtest.
        return std::string(testCase.param.interactive ? "Interactive" : "Own") +
               (testCase.param.autoStart ? "Auto" : "Demand");
    });

// Absent optional texts reach the manager as no value; present ones, empty included, as given.
// The password is handed over exactly as the caller gave it, never replaced by another text.
TEST_F(InstallFixture, OptionalTextsPassThroughAbsentOrAsGiven) {
    // Absent, empty and non-empty are the three distinct cases; each goes in as machine name,
    // start name and password together.
    for (const Text& text : {Text{}, Text{u""}, Text{u"HOST-2"}}) {
        // Clears the record so at(0) and created() read this pass's calls, not the first pass's.
        api.clearCalls();
        install.InstallVoiceService(kProgram, u"ParlavoVC", u"PV Voice Chat Server", false, true,
                                    text, text, text);
        EXPECT_EQ(api.callsOf(Op::OpenSCManager).at(0).machineName, text);
        EXPECT_EQ(created().serviceStartName, text);
        EXPECT_EQ(created().password, text);
    }
}

// A program path as given and as CreateService must receive it.
struct QuotingCase {
    std::u16string given;
    std::u16string passed;
};

// Narrows each UTF-16 unit to char for printing; the table's paths are plain ASCII, so they print
// unchanged.
void PrintTo(const QuotingCase& c, std::ostream* os) {
    *os << std::string(c.given.begin(), c.given.end());
}

class ProgramPath : public InstallFixture, public ::testing::WithParamInterface<QuotingCase> {};

// A path with a space and no quotes would let "C:\Program.exe" run in the service's place.
TEST_P(ProgramPath, IsQuotedWhenItHoldsASpaceAndIsNotQuotedAlready) {
    // Runs the Start command's call with only the path changed, so quoting is the one thing rows
    // differ in.
    installAsStartDoes(GetParam().given);
    EXPECT_EQ(created().binaryPathName, GetParam().passed);
}

// A space under Program Files gets quotes, no space is left alone, an already quoted path is not
// quoted twice, and a space deeper in a path on another drive is quoted too.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramPath,
    ::testing::Values(QuotingCase{u"C:\\Program Files\\x\\PVVoIPService.exe",
                                  u"\"C:\\Program Files\\x\\PVVoIPService.exe\""},
                      QuotingCase{u"C:\\Parlavo\\PVVoIPService.exe",
                                  u"C:\\Parlavo\\PVVoIPService.exe"},
                      QuotingCase{u"\"C:\\Program Files\\x\\PVVoIPService.exe\"",
                                  u"\"C:\\Program Files\\x\\PVVoIPService.exe\""},
                      QuotingCase{u"D:\\Tools\\PV Voice\\PVVoIPService.exe",
                                  u"\"D:\\Tools\\PV Voice\\PVVoIPService.exe\""}));

// Error 5 on the manager stops everything: no creation, no description, and both registry fields
// keep their initial zeros.
TEST_F(InstallFixture, ManagerRefusedGivesFalseAndTouchesNothingElse) {
    api.failNext(Op::OpenSCManager, 5);
    EXPECT_FALSE(installAsStartDoes());
    EXPECT_EQ(api.trace(), Trace{"OpenSCManager"});
    EXPECT_EQ(install.RegKeyHandle, 0u);
    EXPECT_EQ(install.LastRegResult, 0);
}

// The creation failure is returned, yet the manager is still closed and the description still
// written, so a failed install can leave the description value in place.
TEST_F(InstallFixture, CreationRefusedGivesFalseClosesTheManagerAndStillWritesTheDescription) {
    api.failNext(Op::CreateService, 1073);
    EXPECT_FALSE(installAsStartDoes());
    // No service handle is closed because none was given out.
    EXPECT_EQ(api.trace(), (Trace{"OpenSCManager", "CreateService", "CloseServiceHandle(manager)",
                                  "RegOpenKeyEx", "RegSetValueEx"}));
    EXPECT_EQ(api.callsOf(Op::RegSetValueEx).at(0).text, u"Parlavo Voice Chat Server");
    EXPECT_TRUE(api.openHandles().empty());
    EXPECT_EQ(api.badCloses(), 0);
}

// The key belongs to "ParlavoVC" whatever service the caller names.
TEST_F(InstallFixture, DescriptionGoesToTheFixedKeyWhateverTheServiceName) {
    // Name and display name differ from the fixed ones, yet only the CreateService arguments
    // follow them.
    install.InstallVoiceService(kProgram, u"Other", u"Other display", false, true, std::nullopt,
                                std::nullopt, std::nullopt);
    EXPECT_EQ(created().serviceName, u"Other");
    EXPECT_EQ(api.callsOf(Op::RegOpenKeyEx).at(0).text, kKeyPath);
}

// --- WriteServiceDescription --------------------------------------------------------------------

TEST_F(InstallFixture, MissingKeyIsCreatedWithInheritableDefaultSecurityAndWrittenThroughIt) {
    // Error 2 on the open leads on to RegCreateKeyEx, and the created key, not a reopened one,
    // carries the write.
    api.failNext(Op::RegOpenKeyEx, 2);
    // Already the double's default; stated so the create plainly reports a new key.
    api.createDisposition = reg::kCreatedNewKey;
    install.WriteServiceDescription(u"text", kKeyPath);

    EXPECT_EQ(api.trace(), (Trace{"RegOpenKeyEx", "RegCreateKeyEx", "RegSetValueEx"}));
    const RecordedCall create = api.callsOf(Op::RegCreateKeyEx).at(0);
    EXPECT_EQ(create.root, kHkeyLocalMachine);
    EXPECT_EQ(create.text, kKeyPath);
    EXPECT_EQ(create.reserved, 0u);
    EXPECT_EQ(create.keyClass, std::nullopt);
    EXPECT_EQ(create.options, reg::kOptionNonVolatile);
    EXPECT_EQ(create.access, 0xF003Fu);
    // ASSERT ends the test here so the dereferences below never reach an empty optional; length
    // 12, no descriptor and an inheritable handle are what the test's name calls inheritable
    // default security.
    ASSERT_TRUE(create.securityAttributes.has_value());
    EXPECT_EQ(create.securityAttributes->length, 12u);
    EXPECT_FALSE(create.securityAttributes->hasSecurityDescriptor);
    EXPECT_TRUE(create.securityAttributes->inheritHandle);
    EXPECT_TRUE(create.dispositionGiven);

    // Install keeps the created key in RegKeyHandle, and the write uses that same key.
    EXPECT_EQ(install.RegKeyHandle, create.returnedHandle);
    EXPECT_EQ(api.callsOf(Op::RegSetValueEx).at(0).handle, create.returnedHandle);
}

// Registry failures change nothing the caller sees: the write goes ahead through whatever the
// failed call left in RegKeyHandle, and LastRegResult ends as the write's own result.
TEST_F(InstallFixture, FailedOpenOrCreateStillWritesThroughWhatTheyLeft) {
    // An open error, a create error (0 means the create is not scripted) and the calls expected.
    struct Case {
        std::uint32_t openError;
        std::uint32_t createError;
        Trace trace;
    };
    // Open error 5 goes straight to the write with no create, while open error 2 leads on to a
    // create, here refused with 5.
    const std::vector<Case> cases{
        {5, 0, {"RegOpenKeyEx", "RegSetValueEx"}},
        {2, 5, {"RegOpenKeyEx", "RegCreateKeyEx", "RegSetValueEx"}},
    };
    for (const Case& c : cases) {
        // A fresh double and Install per case, so keys, queued replies and LastRegResult from one
        // case cannot reach the next.
        RecordingServiceApi fresh;
        Install subject{fresh};
        // keyOnFailure plants a recognisable output key, showing which failed call the write went
        // through.
        fresh.script(Op::RegOpenKeyEx, Reply{.error = c.openError, .keyOnFailure = 0x77});
        if (c.createError != 0)
            fresh.script(Op::RegCreateKeyEx, Reply{.error = c.createError, .keyOnFailure = 0x88});
        fresh.failNext(Op::RegSetValueEx, 6);
        subject.WriteServiceDescription(u"text", kKeyPath);

        EXPECT_EQ(fresh.trace(), c.trace) << c.openError;
        // When the create also failed, its 0x88 has replaced the open's 0x77; otherwise 0x77
        // remains.
        const RegKey left = c.createError != 0 ? 0x88 : 0x77;
        EXPECT_EQ(subject.RegKeyHandle, left);
        EXPECT_EQ(fresh.callsOf(Op::RegSetValueEx).at(0).handle, left);
        EXPECT_EQ(subject.LastRegResult, 6);
    }
}

// A new Install starts with key handle 0 and result 0.
TEST_F(InstallFixture, ValueIsAStringNamedDescriptionAndTheKeyStaysOpen) {
    EXPECT_EQ(install.RegKeyHandle, 0u);
    EXPECT_EQ(install.LastRegResult, 0);

    install.WriteServiceDescription(u"first", kKeyPath);
    const RegKey firstKey = install.RegKeyHandle;
    const RecordedCall set = api.callsOf(Op::RegSetValueEx).at(0);
    EXPECT_EQ(set.valueName, Text(u"Description"));
    EXPECT_EQ(set.reserved, 0u);
    // Type 1 is what the test's name calls a string value.
    EXPECT_EQ(set.type, 1u);
    EXPECT_EQ(set.text, u"first");
    EXPECT_EQ(install.LastRegResult, 0);

    // A second write opens anew; the first key is never closed.
    api.failNext(Op::RegSetValueEx, 5);
    install.WriteServiceDescription(u"second", kKeyPath);
    // The failed second write still leaves the new key in RegKeyHandle and keeps its own error 5.
    EXPECT_NE(install.RegKeyHandle, firstKey);
    EXPECT_EQ(install.LastRegResult, 5);
    // Both keys are still in the double's open set: nothing closed the first before the second
    // open.
    EXPECT_EQ(api.openKeys().size(), 2u);
    EXPECT_TRUE(api.openKeys().contains(firstKey));
}

// Texts are cut to 255 UTF-16 units: 300 and 256 both give 255, 255 and below pass whole, and 0
// still makes a write, of empty text.
TEST_F(InstallFixture, DescriptionIsCutToItsFirst255Characters) {
    struct Case {
        std::size_t given;
        std::size_t stored;
    };
    for (const Case c :
         {Case{300, 255}, Case{256, 255}, Case{255, 255}, Case{254, 254}, Case{0, 0}}) {
        api.clearCalls();
        std::u16string text;
        // Letters a to z repeating, so a cut at the wrong place changes the compared text.
        for (std::size_t i = 0; i < c.given; ++i)
            text.push_back(static_cast<char16_t>(u'a' + i % 26));
        install.WriteServiceDescription(text, kKeyPath);
        // substr(0, stored) is the expected prefix; streaming given names the failing length.
        EXPECT_EQ(api.callsOf(Op::RegSetValueEx).at(0).text, text.substr(0, c.stored)) << c.given;
    }
}

} // namespace
} // namespace vc::test
