// The service operations, call by call, on a recording ServiceApi: what is opened, asked and
// closed, and what each failure gives.
#include "service/NTServiceControl.h"
#include "tests/unit/service/RecordingServiceApi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vc::test {
namespace {

using Trace = std::vector<std::string>;
using Operation = std::function<std::int32_t(NTServiceControl&)>;

// Each operation wrapped to one signature so the tables can run any of them the same way and
// compare its int32 result.
const Operation kRead = [](NTServiceControl& c) { return c.ReadServiceState(); };
const Operation kCheck = [](NTServiceControl& c) { return c.CheckServiceInstalled(); };
const Operation kStart = [](NTServiceControl& c) { return c.StartVoiceService(); };
const Operation kStop = [](NTServiceControl& c) { return c.StopVoiceService(); };
const Operation kRemove = [](NTServiceControl& c) { return c.RemoveVoiceService(); };

// control is built from api, which is declared first so it exists at construction.
struct Fixture : ::testing::Test {
    RecordingServiceApi api;
    NTServiceControl control{api};

    // Every service and manager handle closed exactly once, and no unknown or already closed
    // handle closed.
    void expectAllClosed() {
        EXPECT_TRUE(api.openHandles().empty()) << api.openHandles().size() << " left open";
        EXPECT_EQ(api.badCloses(), 0);
    }
};

// --- Access rights and the accepted path --------------------------------------------------------

struct AccessCase {
    const char* name;
    Operation run;
    // The access mask OpenService must ask for.
    std::uint32_t serviceAccess;
    // The calls expected between opening the service and closing it.
    Trace requests;
    std::int32_t expected; // the double reports "running" to a status query
};

void PrintTo(const AccessCase& c, std::ostream* os) {
    *os << c.name;
}

class AccessRights : public Fixture, public ::testing::WithParamInterface<AccessCase> {};

// One shape for all five: connect, open by name, make the requests, then close service before
// manager.
TEST_P(AccessRights, ConnectLocallyOpenByNameRequestOnServiceThenCloseServiceBeforeManager) {
    const AccessCase& c = GetParam();
    EXPECT_EQ(c.run(control), c.expected);

    // Builds the expected trace around the row's requests.
    Trace expected{"OpenSCManager", "OpenService"};
    expected.insert(expected.end(), c.requests.begin(), c.requests.end());
    expected.insert(expected.end(), {"CloseServiceHandle(service)", "CloseServiceHandle(manager)"});
    EXPECT_EQ(api.trace(), expected);

    // Unlike installation, these operations ask the manager only for the right to connect.
    const RecordedCall manager = api.callsOf(Op::OpenSCManager).at(0);
    EXPECT_EQ(manager.machineName, std::nullopt);
    EXPECT_EQ(manager.databaseName, std::nullopt);
    EXPECT_EQ(manager.access, scm::kManagerConnect);

    const RecordedCall service = api.callsOf(Op::OpenService).at(0);
    EXPECT_EQ(service.handle, manager.returnedHandle);
    EXPECT_EQ(service.text, u"ParlavoVC");
    EXPECT_EQ(service.access, c.serviceAccess);

    // Every request goes to the service handle, never the manager's.
    for (const RecordedCall& call : api.calls()) {
        // Opens and closes are skipped: OpenService takes the manager handle, and each close takes
        // its own handle.
        if (call.op != Op::OpenSCManager && call.op != Op::OpenService &&
            call.op != Op::CloseServiceHandle) {
            EXPECT_EQ(call.handle, service.returnedHandle) << RecordingServiceApi::name(call.op);
        }
    }
    expectAllClosed();
}

// Each operation asks its own service mask; removal asks the widest, 0xF01FF, the mask
// installation gives CreateService, and makes a stop request before the delete. Read returns the
// reported state, the others 0.
INSTANTIATE_TEST_SUITE_P(
    EachOperation, AccessRights,
    ::testing::Values(AccessCase{"Read", kRead, 4, {"QueryServiceStatus"}, 4},
                      AccessCase{"Check", kCheck, 1, {"QueryServiceConfig"}, 0},
                      AccessCase{"Start", kStart, 0x10, {"StartService"}, 0},
                      AccessCase{"Stop", kStop, 0x20, {"ControlService"}, 0},
                      AccessCase{
                          "Remove", kRemove, 0xF01FF, {"ControlService", "DeleteService"}, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// --- Every failure point: result, calls made, handles closed in order --------------------------

struct FailureCase {
    const char* name;
    Operation run;
    Op failAt;
    std::uint32_t error;
    std::int32_t expected;
    Trace trace;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailurePoints : public Fixture, public ::testing::WithParamInterface<FailureCase> {};

// One failure is scripted per row and every later call succeeds, so the trace shows exactly how
// far the operation got.
TEST_P(FailurePoints, ResultAndCallsAndEveryOpenedHandleClosedServiceFirst) {
    const FailureCase& c = GetParam();
    api.failNext(c.failAt, c.error);
    EXPECT_EQ(c.run(control), c.expected);
    EXPECT_EQ(api.trace(), c.trace);
    expectAllClosed();
}

// OpenSCManager failed, so no handle exists and nothing is closed.
const Trace kManagerRefused{"OpenSCManager"};
// OpenService failed, so only the manager's handle is closed.
const Trace kServiceMissing{"OpenSCManager", "OpenService", "CloseServiceHandle(manager)"};
// The trace when the service was opened: the given requests, then service and manager closed in
// that order.
Trace refusedAt(std::initializer_list<std::string> requests) {
    Trace t{"OpenSCManager", "OpenService"};
    t.insert(t.end(), requests);
    t.insert(t.end(), {"CloseServiceHandle(service)", "CloseServiceHandle(manager)"});
    return t;
}

// ReadServiceState gives 0 on every failure while the others pass the error code through; removal
// returns the delete's error, and a stop refusal never shows in it.
INSTANTIATE_TEST_SUITE_P(
    EachOperationAndStep, FailurePoints,
    ::testing::Values(
        // The manager refuses the connection: nothing to close.
        FailureCase{"ReadManager", kRead, Op::OpenSCManager, 5, 0, kManagerRefused},
        FailureCase{"CheckManager", kCheck, Op::OpenSCManager, 5, 5, kManagerRefused},
        FailureCase{"StartManager", kStart, Op::OpenSCManager, 5, 5, kManagerRefused},
        FailureCase{"StopManager", kStop, Op::OpenSCManager, 5, 5, kManagerRefused},
        FailureCase{"RemoveManager", kRemove, Op::OpenSCManager, 5, 5, kManagerRefused},
        // The service is missing: only the manager was opened, and it is closed.
        FailureCase{"ReadMissing", kRead, Op::OpenService, 1060, 0, kServiceMissing},
        FailureCase{"CheckMissing", kCheck, Op::OpenService, 1060, 1060, kServiceMissing},
        FailureCase{"StartMissing", kStart, Op::OpenService, 1060, 1060, kServiceMissing},
        FailureCase{"StopMissing", kStop, Op::OpenService, 1060, 1060, kServiceMissing},
        FailureCase{"RemoveMissing", kRemove, Op::OpenService, 1060, 1060, kServiceMissing},
        // The request itself is refused.
        FailureCase{"ReadQuery", kRead, Op::QueryServiceStatus, 6, 0,
                    refusedAt({"QueryServiceStatus"})},
        FailureCase{"CheckQuery", kCheck, Op::QueryServiceConfig, 5, 5,
                    refusedAt({"QueryServiceConfig"})},
        FailureCase{"StartRefused", kStart, Op::StartService, 1056, 1056,
                    refusedAt({"StartService"})},
        FailureCase{"StopRefused", kStop, Op::ControlService, 1062, 1062,
                    refusedAt({"ControlService"})},
        // A refused stop doesn't keep the removal from asking for the delete, nor shows in it.
        FailureCase{"RemoveStopRefused", kRemove, Op::ControlService, 1062, 0,
                    refusedAt({"ControlService", "DeleteService"})},
        FailureCase{"RemoveDeleteRefused", kRemove, Op::DeleteService, 1072, 1072,
                    refusedAt({"ControlService", "DeleteService"})}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A failed call that reports no error code must still read as a failure to every caller.
TEST_F(Fixture, FailureWithoutAnErrorCodeIsStillNonZero) {
    // Each step fails with failed set and error 0, so a result taken from the error alone would
    // read 0; Read is left out because it gives 0 on any failure.
    for (const Op step : {Op::OpenSCManager, Op::OpenService}) {
        for (const Operation& run : {kCheck, kStart, kStop, kRemove}) {
            // Queued before each run, so every run meets exactly one codeless failure.
            api.failNextWithoutCode(step);
            EXPECT_NE(run(control), 0) << RecordingServiceApi::name(step);
        }
    }
    // Codeless failures at the request step too, for the two operations that return the request's
    // error.
    api.failNextWithoutCode(Op::QueryServiceConfig);
    EXPECT_NE(control.CheckServiceInstalled(), 0);
    api.failNextWithoutCode(Op::DeleteService);
    EXPECT_NE(control.RemoveVoiceService(), 0);
    // Checks every run at once, since handles from all runs build up in the same double.
    expectAllClosed();
}

// --- ReadServiceState ---------------------------------------------------------------------------

TEST_F(Fixture, ReadServiceStateGivesTheRecordsCurrentStateFromAZeroedRecord) {
    // States 1 to 7 come back unchanged as the result.
    for (std::uint32_t state = 1; state <= 7; ++state) {
        api.script(Op::QueryServiceStatus, Reply{.state = state});
        EXPECT_EQ(control.ReadServiceState(), static_cast<std::int32_t>(state));
    }
    for (const RecordedCall& call : api.callsOf(Op::QueryServiceStatus))
        EXPECT_TRUE(call.statusZeroedOnEntry);
}

// --- CheckServiceInstalled: the two-pass query in whole 36-byte records ------------------------

TEST_F(Fixture, ConfigReadAtTheFirstPassUsesOneRecord) {
    // With nothing scripted the first query succeeds, so there is no second pass.
    EXPECT_EQ(control.CheckServiceInstalled(), 0);
    const auto queries = api.callsOf(Op::QueryServiceConfig);
    ASSERT_EQ(queries.size(), 1u);
    // The first pass offers exactly one record of 36 bytes.
    EXPECT_EQ(queries[0].bufferSize, 36u);
}

struct ResizeCase {
    std::uint32_t bytesNeeded;
    std::size_t secondSize;
};

void PrintTo(const ResizeCase& c, std::ostream* os) {
    *os << c.bytesNeeded << " needed -> " << c.secondSize;
}

class SecondPass : public Fixture, public ::testing::WithParamInterface<ResizeCase> {};

// The double fills the whole buffer, so a second buffer shorter than its stated size shows under a
// sanitizer.
TEST_P(SecondPass, BufferTooSmallRetriesWithWholeRecordsAboveTheBytesNeeded) {
    // Error 122 with a byte count on the first query only; the second query gets the default
    // success.
    api.script(Op::QueryServiceConfig, Reply{.error = 122, .bytesNeeded = GetParam().bytesNeeded});
    EXPECT_EQ(control.CheckServiceInstalled(), 0);
    const auto queries = api.callsOf(Op::QueryServiceConfig);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].bufferSize, 36u);
    EXPECT_EQ(queries[1].bufferSize, GetParam().secondSize);
    // Both passes use the same service handle; nothing is reopened between them.
    EXPECT_EQ(queries[1].handle, queries[0].handle);
    expectAllClosed();
}

// The second size is bytesNeeded divided by 36, plus one, times 36: 180 gives (5+1)*36 = 216, 215
// also 216, and 36 gives 72, so an exact multiple still gains a whole record.
INSTANTIATE_TEST_SUITE_P(BytesNeeded, SecondPass,
                         ::testing::Values(ResizeCase{180, 216}, ResizeCase{181, 216},
                                           ResizeCase{215, 216}, ResizeCase{36, 72},
                                           ResizeCase{37, 72}, ResizeCase{300, 324}),
                         [](const auto& testCase) {
                             return "Needs" + std::to_string(testCase.param.bytesNeeded);
                         });

// Two replies queue for the query, 122 for the first pass and 5 for the second, and the 5 is
// returned.
TEST_F(Fixture, SecondPassFailureGivesItsOwnCode) {
    api.script(Op::QueryServiceConfig, Reply{.error = 122, .bytesNeeded = 180});
    api.failNext(Op::QueryServiceConfig, 5);
    EXPECT_EQ(control.CheckServiceInstalled(), 5);
    EXPECT_EQ(api.count(Op::QueryServiceConfig), 2u);
    expectAllClosed();
}

// Any other first-pass error is returned at once, even with a byte count present.
TEST_F(Fixture, OnlyBufferTooSmallEarnsASecondPass) {
    api.script(Op::QueryServiceConfig, Reply{.error = 1060, .bytesNeeded = 180});
    EXPECT_EQ(control.CheckServiceInstalled(), 1060);
    EXPECT_EQ(api.count(Op::QueryServiceConfig), 1u);
}

// --- StartVoiceService and StartFailed ----------------------------------------------------------

TEST_F(Fixture, RefusedStartSetsStartFailedAndReturnsTheRefusal) {
    // Two refused starts in a row keep it set and return the refusal each time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        api.failNext(Op::StartService, 1056);
        EXPECT_EQ(control.StartVoiceService(), 1056);
        EXPECT_TRUE(control.StartFailed) << "attempt " << attempt;
    }
    // StartService is given no arguments.
    EXPECT_EQ(api.callsOf(Op::StartService).at(0).argCount, 0u);
}

// StartFailed keeps its value through failures before the start request and through an accepted
// start, from either starting value.
TEST_F(Fixture, OnlyARefusedStartTouchesStartFailed) {
    for (const bool before : {false, true}) {
        for (const Op step : {Op::OpenSCManager, Op::OpenService}) {
            // Reset before each run so a write by the previous run cannot hide one by this run.
            control.StartFailed = before;
            api.failNext(step, 5);
            EXPECT_EQ(control.StartVoiceService(), 5);
            EXPECT_EQ(control.StartFailed, before) << RecordingServiceApi::name(step);
        }
        control.StartFailed = before;
        EXPECT_EQ(control.StartVoiceService(), 0);
        EXPECT_EQ(control.StartFailed, before) << "accepted start";
    }
    // No other operation writes it, whatever it meets.
    api.failNext(Op::ControlService, 1062);
    api.failNext(Op::DeleteService, 1072);
    // Cleared before the other operations, which meet a refused stop and a refused delete.
    control.StartFailed = false;
    kStop(control);
    kRemove(control);
    kCheck(control);
    kRead(control);
    EXPECT_FALSE(control.StartFailed);
}

// --- Stop and removal requests ------------------------------------------------------------------

TEST_F(Fixture, StopAndRemoveSendTheStopControlWithAZeroedRecord) {
    // The stop sends one stop control, and removal sends another before its delete.
    control.StopVoiceService();
    control.RemoveVoiceService();
    const auto controls = api.callsOf(Op::ControlService);
    ASSERT_EQ(controls.size(), 2u);
    for (const RecordedCall& call : controls) {
        // The status record handed over is all zeros each time.
        EXPECT_EQ(call.control, scm::kControlStop);
        EXPECT_TRUE(call.statusZeroedOnEntry);
    }
}

// --- FilePresent on real files ------------------------------------------------------------------

class FilePresentOnDisk : public Fixture {
protected:
    void SetUp() override {
        // Named from the random seed and the test name, so tests and repeated runs do not share
        // files.
        folder_ =
            std::filesystem::temp_directory_path() /
            ("vc-filepresent-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        // FileLength answers from real files instead of scripted replies.
        api.fileLengthFrom = realFileLength;
    }
    // Removes the folder and everything in it after each test.
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // Gives paths in the UTF-16 form FilePresent takes.
    std::u16string path(const char* name) const { return (folder_ / name).u16string(); }

    std::filesystem::path folder_;
};

// A zero-length file still counts as present: presence rests on the length being readable, not on
// its being above zero.
TEST_F(FilePresentOnDisk, TrueForAnyReadableLengthFalseWhenThereIsNoFile) {
    std::ofstream(folder_ / "empty.exe").close();
    // A non-empty file alongside the empty one.
    std::ofstream(folder_ / "QuorlaVoIP.xml") << "<config/>";

    EXPECT_TRUE(control.FilePresent(path("empty.exe")));
    EXPECT_TRUE(control.FilePresent(path("QuorlaVoIP.xml")));
    EXPECT_FALSE(control.FilePresent(path("PVVoIPService.exe")));
    // A missing folder and an empty path read as absent, like a missing file.
    EXPECT_FALSE(control.FilePresent(path("missing-folder/PVVoIPService.exe")));
    EXPECT_FALSE(control.FilePresent(u""));
    // FilePresent hands the path to FileLength unchanged.
    EXPECT_EQ(api.callsOf(Op::FileLength).at(0).text, path("empty.exe"));
}

} // namespace
} // namespace vc::test
