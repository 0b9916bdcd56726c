// The service modules on the real service manager (Windows, or Wine's), through the Win32
// adapter, with the stand-in service program: install, start, see it run, stop, remove.
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32ServiceApi.h"
#include "service/Install.h"
#include "service/NTServiceControl.h"
#include "tests/windows/Win32TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vc::win32 {
namespace {

using testing::removeServiceAndWait;
using testing::ServiceCleanup;
using testing::serviceState;
using testing::standinPath;
using testing::waitForState;

// Each wait gives the manager up to 15000 ms, or 15 seconds, to reach a state.
constexpr std::uint32_t kSettleMs = 15000;

class ServiceSmoke : public ::testing::Test {
protected:
    // Any service of this name is removed before each test, so every test starts with none
    // installed; the test stops here if the removal fails.
    void SetUp() override { ASSERT_TRUE(removeServiceAndWait(kServiceName)); }

    bool install(const std::u16string& programPath) {
        return Install(api_).InstallVoiceService(programPath, kServiceName, u"PV Voice Chat Server",
                                                 false, true, std::nullopt, std::nullopt,
                                                 std::nullopt);
    }

    // The program path and description as the manager and the registry hold them.
    std::wstring configuredProgramPath() {
        const UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        const UniqueScHandle service(
            ::OpenServiceW(manager.get(), toWide(kServiceName).c_str(), SERVICE_QUERY_CONFIG));
        // The first call passes no buffer, so it only reports the size it needs. If the service
        // did not open, needed stays 0, the second call fails, and the result is empty.
        DWORD needed = 0;
        ::QueryServiceConfigW(service.get(), nullptr, 0, &needed);
        std::vector<std::byte> buffer(needed);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (!::QueryServiceConfigW(service.get(), config, needed, &needed))
            return {};
        return config->lpBinaryPathName;
    }

    static std::wstring description() {
        wchar_t text[512] = {};
        // RegGetValueW counts the size in bytes. Here that is 512 wide characters, or 1024 bytes.
        DWORD size = sizeof text;
        if (::RegGetValueW(HKEY_LOCAL_MACHINE, toWide(kServiceKeyPath).c_str(), L"Description",
                           RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
            return {};
        return text;
    }

    Win32ServiceApi api_;
    NTServiceControl control_{api_};
    // Members are destroyed in reverse order, so cleanup_ runs its destructor before control_ and
    // api_ are destroyed.
    ServiceCleanup cleanup_{kServiceName};
};

TEST_F(ServiceSmoke, InstallStartStopRemove) {
    // CheckServiceInstalled returns nonzero while no service is installed and 0 once it is.
    // ReadServiceState returns 0 when no service exists.
    EXPECT_NE(control_.CheckServiceInstalled(), 0);
    EXPECT_EQ(control_.ReadServiceState(), 0);

    ASSERT_TRUE(install(standinPath()));
    EXPECT_EQ(control_.CheckServiceInstalled(), 0);
    EXPECT_EQ(control_.ReadServiceState(), static_cast<std::int32_t>(scm::kStopped));
    EXPECT_EQ(description(), L"Parlavo Voice Chat Server");

    EXPECT_EQ(control_.StartVoiceService(), 0);
    EXPECT_FALSE(control_.StartFailed);
    ASSERT_TRUE(waitForState(kServiceName, scm::kRunning, kSettleMs));

    EXPECT_EQ(control_.StopVoiceService(), 0);
    ASSERT_TRUE(waitForState(kServiceName, scm::kStopped, kSettleMs));

    EXPECT_EQ(control_.RemoveVoiceService(), 0);
    // Removal is polled rather than checked once, because the service can still be listed for a
    // while after the delete call returns.
    EXPECT_TRUE(
        testing::pollUntil([] { return !testing::serviceExists(kServiceName); }, kSettleMs));
    EXPECT_EQ(control_.ReadServiceState(), 0);
}

// The stand-in's slow phases, asked for in the program path or as start arguments (which also
// shows that the adapter hands start arguments over).
struct SlowCase {
    const char* name;
    std::u16string pathSuffix;
    std::vector<std::u16string> startArgs;
};

class SlowStandin : public ServiceSmoke, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowStandin, ShowsBothPendingStates) {
    // Created directly: Install would quote a program path holding an option as one file name.
    const HandleResult manager =
        api_.OpenSCManager(std::nullopt, std::nullopt, scm::kManagerCreateService);
    ASSERT_NE(manager.handle, 0u);
    CreateServiceArgs args;
    args.manager = manager.handle;
    args.serviceName = kServiceName;
    args.desiredAccess = scm::kServiceAllAccess;
    args.serviceType = scm::kWin32OwnProcess;
    args.startType = scm::kDemandStart;
    // The suffix is appended unquoted, so the option reaches the program as an argument and not as
    // part of its file name.
    args.binaryPathName = standinPath() + GetParam().pathSuffix;
    const HandleResult service = api_.CreateService(args);
    ASSERT_NE(service.handle, 0u) << service.error;
    const CallResult started = api_.StartService(service.handle, GetParam().startArgs);
    // Both handles are closed before the assert, so a failed start does not leave them open when
    // the test returns.
    api_.CloseServiceHandle(service.handle);
    api_.CloseServiceHandle(manager.handle);
    ASSERT_TRUE(started.ok) << started.error;

    EXPECT_TRUE(waitForState(kServiceName, scm::kStartPending, kSettleMs));
    ASSERT_TRUE(waitForState(kServiceName, scm::kRunning, kSettleMs));
    ASSERT_EQ(control_.StopVoiceService(), 0);
    // This is checked at once, with no wait. It holds only because the slow phase of 1500 ms keeps
    // the service in stop pending after StopVoiceService returns.
    EXPECT_EQ(serviceState(kServiceName), scm::kStopPending);
    EXPECT_TRUE(waitForState(kServiceName, scm::kStopped, kSettleMs));
}

// The name generator uses each case's name, so the tests are reported as .../InProgramPath and
// .../AsStartArguments. Such names must not contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Option, SlowStandin,
    ::testing::Values(SlowCase{"InProgramPath", u" --slow-ms 1500", {}},
                      SlowCase{"AsStartArguments", u"", {u"--slow-ms", u"1500"}}),
    [](const ::testing::TestParamInfo<SlowCase>& param) { return std::string(param.param.name); });

// The wide calls keep characters outside the ANSI code page, and a path with a space reaches
// the manager quoted, so the service runs from where it was installed.
TEST_F(ServiceSmoke, ProgramPathWithSpaceAndNonAnsiCharacters) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH, temp), 0u);
    // The folder name holds a space and Greek, Cyrillic and CJK characters, so it only survives
    // the wide calls.
    const std::wstring folder = std::wstring(temp) + L"VC Stand-in \u03a9\u0416\u6f22";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = folder + L"\\vc_standin.exe";
    // FALSE lets the copy overwrite a program already there, and a folder that already exists is
    // accepted above because the result of CreateDirectoryW is ignored.
    ASSERT_TRUE(::CopyFileW(toWide(standinPath()).c_str(), program.c_str(), FALSE));

    ASSERT_TRUE(install(fromWide(program)));
    // The manager stores the path wrapped in double quotes, so the space cannot split it into a
    // program and an argument.
    EXPECT_EQ(configuredProgramPath(), L"\"" + program + L"\"");
    EXPECT_EQ(control_.StartVoiceService(), 0);
    EXPECT_TRUE(waitForState(kServiceName, scm::kRunning, kSettleMs));
    EXPECT_TRUE(control_.FilePresent(fromWide(program)));
}

struct FileCase {
    const char* name;
    const wchar_t* path; // under a fresh temporary folder
    bool present;
};

TEST(Win32FileLength, TellsFilesFromEverythingElse) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring root = std::wstring(temp) + L"vc-files-\u00e9\u03a9";
    ::CreateDirectoryW(root.c_str(), nullptr);
    ::CreateDirectoryW((root + L"\\folder").c_str(), nullptr);
    // CREATE_ALWAYS truncates an existing file, so each file holds exactly the bytes written here.
    // For empty.txt that is 0 bytes.
    const auto write = [&](const wchar_t* name, const char* bytes) {
        const UniqueKernelHandle file(::CreateFileW((root + name).c_str(), GENERIC_WRITE, 0,
                                                    nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ::WriteFile(file.get(), bytes, static_cast<DWORD>(std::strlen(bytes)), &written, nullptr);
    };
    write(L"\\empty.txt", "");
    write(L"\\five \u6f22.xml", "12345");

    // A file counts as present even at length 0. A folder, a missing path or a path with
    // characters not allowed in file names counts as not present.
    const FileCase cases[] = {
        {"empty file", L"\\empty.txt", true},
        {"non-ANSI name", L"\\five \u6f22.xml", true},
        {"missing file", L"\\missing.txt", false},
        {"missing folder", L"\\nowhere\\missing.txt", false},
        {"a folder", L"\\folder", false},
        {"malformed path", L"\\bad<name>|?.txt", false},
    };
    Win32ServiceApi api;
    NTServiceControl control(api);
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FileLengthResult result = api.FileLength(fromWide(root + c.path));
        // FileLength and FilePresent must agree: a length is set, the error is 0 and the file is
        // reported present, or none of the three holds.
        EXPECT_EQ(result.length.has_value(), c.present);
        EXPECT_EQ(result.error == 0, c.present);
        EXPECT_EQ(control.FilePresent(fromWide(root + c.path)), c.present);
    }
    // Comparing the optional with 5u passes only if a length is set and it equals the five bytes
    // written above.
    EXPECT_EQ(api.FileLength(fromWide(root + L"\\five \u6f22.xml")).length, 5u);
}

} // namespace
} // namespace vc::win32
