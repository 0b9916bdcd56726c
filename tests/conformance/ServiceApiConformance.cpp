// The service manager and registry as callers see them, checked through ServiceApi alone, so
// that the same cases run against the simulated machine and against a real service manager.
#include "ConformanceTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace vc::conformance {
namespace {

// Registry path under HKEY_LOCAL_MACHINE that holds one key per service. keyOf() appends a service
// name to it, which is why it ends in a backslash.
constexpr std::u16string_view kServicesKey = u"SYSTEM\\CurrentControlSet\\Services\\";
// Access mask these cases pass when they only read a key. The cases expect it to refuse writes.
constexpr std::uint32_t kKeyRead = 0x20019;

// Skips a case for a target known to differ from Windows in that behaviour.
#define VC_UNLESS_DIFFERS(behaviour)                                                               \
    do {                                                                                           \
        const std::string reason = target->knownDifference(behaviour);                             \
        if (!reason.empty())                                                                       \
            GTEST_SKIP() << reason;                                                                \
    } while (false)

// Fixture shared by every case. SetUp takes a fresh target from makeTarget(). Handles returned by
// the helpers are recorded in open_ and closed at TearDown, before the target cleans up. Handles
// returned by direct api() calls are not recorded, so a case that makes such calls closes them
// itself.
class Conformance : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the case before its body runs if makeTarget() returns null.
    void SetUp() override {
        target = makeTarget();
        ASSERT_NE(target, nullptr);
    }

    // Handles are closed before cleanUp(), because a deleted service stays while any handle to it
    // is open (see DeletedServiceStaysWhileAHandleIsOpen). Closing runs in reverse order, newest
    // first.
    void TearDown() override {
        // Results are ignored here. Handles the case closed itself were already removed from the
        // list by close().
        for (auto it = open_.rbegin(); it != open_.rend(); ++it)
            api().CloseServiceHandle(*it);
        open_.clear();
        target->cleanUp();
    }

    // Returns the same object for the whole case, as the target promises.
    ServiceApi& api() { return target->api(); }

    // Each call opens and records a new manager handle. A failure is reported without stopping the
    // case and yields 0, which track() does not store.
    Handle manager(std::uint32_t access = scm::kManagerAllAccess) {
        const HandleResult opened = api().OpenSCManager(std::nullopt, std::nullopt, access);
        EXPECT_NE(opened.handle, 0u) << "OpenSCManager error " << opened.error;
        return track(opened.handle);
    }

    // Each call opens its own manager handle through manager(). The defaults are own-process,
    // demand start and ignore errors, with a program that exists; the display name is the name
    // plus " display".
    CreateServiceArgs argsFor(const std::u16string& name) {
        CreateServiceArgs args;
        args.manager = manager();
        args.serviceName = name;
        args.displayName = name + u" display";
        args.desiredAccess = scm::kServiceAllAccess;
        args.serviceType = scm::kWin32OwnProcess;
        args.startType = scm::kDemandStart;
        args.errorControl = scm::kErrorIgnore;
        args.binaryPathName = target->existingProgram();
        return args;
    }

    // Does not check the result, so cases that expect a refusal use this. Only a nonzero handle is
    // recorded.
    HandleResult createRaw(const CreateServiceArgs& args) {
        const HandleResult created = api().CreateService(args);
        track(created.handle);
        return created;
    }

    // A new service with a program that exists; its handle has all access.
    Handle create(const std::u16string& name) {
        const HandleResult created = createRaw(argsFor(name));
        EXPECT_NE(created.handle, 0u) << "CreateService error " << created.error;
        return created.handle;
    }

    // Opens through a fresh manager handle each time, so the returned service handle does not
    // depend on any other manager handle the case closes.
    HandleResult open(const std::u16string& name, std::uint32_t access = scm::kServiceAllAccess) {
        const HandleResult opened = api().OpenService(manager(), name, access);
        track(opened.handle);
        return opened;
    }

    // Removes every copy of the handle from open_, so TearDown does not close it a second time.
    // The EXPECT fails the case if the handle was already invalid.
    void close(Handle handle) {
        EXPECT_TRUE(api().CloseServiceHandle(handle).ok);
        open_.erase(std::remove(open_.begin(), open_.end(), handle), open_.end());
    }

    // Reads only the current state. A failed query is recorded as a test failure but does not stop
    // the case.
    std::uint32_t stateOf(Handle service) {
        ServiceStatus status{};
        const CallResult read = api().QueryServiceStatus(service, status);
        EXPECT_TRUE(read.ok) << "QueryServiceStatus error " << read.error;
        return status.currentState;
    }

    // Polls until the service reaches the state, letting time pass between reads, within the
    // target's bound for a pending state.
    bool waitFor(Handle service, std::uint32_t state) {
        // Reads at waited = 0, 50, 100, … and lets 50 ms pass after each miss. With a bound of 200
        // this means five reads and 250 ms passed before giving up.
        for (std::int64_t waited = 0; waited <= target->pendingBoundMs(); waited += 50) {
            if (stateOf(service) == state)
                return true;
            target->letTimePass(50);
        }
        return false;
    }

    // Polls until the name no longer opens (the service has vanished).
    bool waitUntilGone(const std::u16string& name) {
        // One manager handle serves every attempt. It is recorded and closed at TearDown.
        const Handle scm = manager();
        for (std::int64_t waited = 0; waited <= target->pendingBoundMs(); waited += 50) {
            // Opening with status access alone is enough to tell whether the name still exists.
            const HandleResult opened = api().OpenService(scm, name, scm::kServiceQueryStatus);
            // Any other open failure ends the wait at once with false, rather than retrying.
            if (opened.handle == 0)
                return opened.error == err::kServiceDoesNotExist;
            // Closed straight away, since this handle was not recorded and the service may be
            // waiting for its last handle to close.
            api().CloseServiceHandle(opened.handle);
            target->letTimePass(50);
        }
        return false;
    }

    // Expectations here do not stop the case, so the handle comes back even if the service never
    // reached running.
    Handle startRunning(const std::u16string& name) {
        const Handle service = create(name);
        const CallResult started = api().StartService(service, {});
        EXPECT_TRUE(started.ok) << "StartService error " << started.error;
        EXPECT_TRUE(waitFor(service, scm::kRunning));
        return service;
    }

    // Always opens relative to HKEY_LOCAL_MACHINE, with the options argument 0.
    std::int32_t openKey(const std::u16string& path, std::uint32_t access, RegKey& key) {
        return api().RegOpenKeyEx(kHkeyLocalMachine, path, 0, access, key);
    }

    // The root may be HKEY_LOCAL_MACHINE or a key opened earlier, as the case that adds Level3
    // shows. Keys are created non-volatile with all access and no class.
    std::int32_t createKey(RegKey root, const std::u16string& path, RegKey& key,
                           std::uint32_t* disposition) {
        const SecurityAttributes attributes{12, false, true};
        return api().RegCreateKeyEx(root, path, 0, std::nullopt, reg::kOptionNonVolatile,
                                    reg::kKeyAllAccess, &attributes, key, disposition);
    }

    static std::u16string keyOf(const std::u16string& name) {
        return std::u16string(kServicesKey) + name;
    }

    // Protected so that VC_UNLESS_DIFFERS, which refers to target by name, works inside test
    // bodies.
    std::unique_ptr<ConformanceTarget> target;

private:
    // Failed opens return 0 and are never stored, so TearDown only closes handles that were
    // actually opened.
    Handle track(Handle handle) {
        if (handle != 0)
            open_.push_back(handle);
        return handle;
    }

    // Handles in the order they were opened; TearDown walks them backwards.
    std::vector<Handle> open_;
};

// --- Finding services ---

TEST_F(Conformance, MissingServiceDoesNotOpen) {
    // uniqueServiceName() promises a name nothing uses, so the open must fail with does-not-exist.
    const HandleResult opened = open(target->uniqueServiceName());
    EXPECT_EQ(opened.handle, 0u);
    EXPECT_EQ(opened.error, err::kServiceDoesNotExist);
}

TEST_F(Conformance, NamesMatchWithoutRegardToCase) {
    const std::u16string name = target->uniqueServiceName();
    create(name);
    std::u16string upper = name;
    // Uppercases ASCII letters only, by subtracting 32 ('a', 0x61, becomes 'A', 0x41). Any other
    // character is left as it is.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char16_t c) {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    });
    EXPECT_NE(open(upper).handle, 0u);

    // Creating under the uppercased name must be refused as an existing service, which shows that
    // names collide regardless of case.
    const HandleResult again = createRaw(argsFor(upper));
    EXPECT_EQ(again.handle, 0u);
    EXPECT_EQ(again.error, err::kServiceExists);
}

TEST_F(Conformance, NewServiceIsStoppedAndReadable) {
    const Handle service = create(target->uniqueServiceName());
    ServiceStatus status{};
    ASSERT_TRUE(api().QueryServiceStatus(service, status).ok);
    EXPECT_EQ(status.currentState, scm::kStopped);
    EXPECT_EQ(status.serviceType, scm::kWin32OwnProcess);
}

// --- Configuration size ---

TEST_F(Conformance, ConfigQueryReportsBytesNeeded) {
    // Sets a load order group, a tag and auto start. A buffer of exactly the record size must then
    // be too small, and needed must report more.
    CreateServiceArgs args = argsFor(target->uniqueServiceName());
    std::uint32_t tag = 1;
    args.loadOrderGroup = u"1";
    args.tagId = &tag;
    args.startType = scm::kAutoStart;
    const HandleResult created = createRaw(args);
    ASSERT_NE(created.handle, 0u) << created.error;

    std::vector<std::byte> record(scm::kQueryConfigRecordSize);
    std::uint32_t needed = 0;
    const CallResult small = api().QueryServiceConfig(created.handle, record, needed);
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.error, err::kInsufficientBuffer);
    // Being an ASSERT, this also makes sure needed - 1 below cannot wrap to a huge size.
    ASSERT_GT(needed, scm::kQueryConfigRecordSize);

    std::vector<std::byte> exact(needed);
    std::uint32_t again = 0;
    EXPECT_TRUE(api().QueryServiceConfig(created.handle, exact, again).ok);

    // One byte short must fail again and report the same needed, which shows the count is exact.
    std::vector<std::byte> shortByOne(needed - 1);
    const CallResult tooSmall = api().QueryServiceConfig(created.handle, shortByOne, again);
    EXPECT_EQ(tooSmall.error, err::kInsufficientBuffer);
    EXPECT_EQ(again, needed);

    // Whole records, as the tool sizes its second pass.
    std::vector<std::byte> records((needed / 36 + 1) * 36);
    // Rounds up to the next whole multiple: with needed 100, 100 / 36 = 2, plus 1 is 3, times 36
    // gives 108 bytes.
    EXPECT_TRUE(api().QueryServiceConfig(created.handle, records, again).ok);
}

TEST_F(Conformance, LongerProgramPathNeedsMoreBytes) {
    // Expects needed to grow by exactly 11 when the path gains 11 characters; targets known to
    // size this differently are skipped.
    VC_UNLESS_DIFFERS("config-size-per-character");
    // Each call creates its own service, so the two paths are measured on separate services. Only
    // needed is read, and the failing call's result is ignored.
    const auto neededFor = [&](const std::u16string& path) {
        CreateServiceArgs args = argsFor(target->uniqueServiceName());
        args.binaryPathName = path;
        const HandleResult created = createRaw(args);
        EXPECT_NE(created.handle, 0u) << created.error;
        std::vector<std::byte> record(scm::kQueryConfigRecordSize);
        std::uint32_t needed = 0;
        api().QueryServiceConfig(created.handle, record, needed);
        return needed;
    };
    const std::u16string program = target->existingProgram();
    EXPECT_EQ(neededFor(program + u" 0123456789"), neededFor(program) + 11);
}

// --- Access ---

TEST_F(Conformance, CreateNeedsCreateAccessOnTheManager) {
    CreateServiceArgs args = argsFor(target->uniqueServiceName());
    // A manager opened with connect access only must refuse to create a service.
    args.manager = manager(scm::kManagerConnect);
    const HandleResult created = createRaw(args);
    EXPECT_EQ(created.handle, 0u);
    EXPECT_EQ(created.error, err::kAccessDenied);
}

TEST_F(Conformance, ServiceHandleAllowsOnlyWhatItWasOpenedFor) {
    const std::u16string name = target->uniqueServiceName();
    create(name);
    // A handle opened for status only must answer status queries and be refused every other call
    // with access-denied.
    const Handle statusOnly = open(name, scm::kServiceQueryStatus).handle;
    ASSERT_NE(statusOnly, 0u);

    EXPECT_EQ(stateOf(statusOnly), scm::kStopped);
    std::vector<std::byte> buffer(1024);
    std::uint32_t needed = 0;
    EXPECT_EQ(api().QueryServiceConfig(statusOnly, buffer, needed).error, err::kAccessDenied);
    EXPECT_EQ(api().StartService(statusOnly, {}).error, err::kAccessDenied);
    ServiceStatus status{};
    EXPECT_EQ(api().ControlService(statusOnly, scm::kControlStop, status).error,
              err::kAccessDenied);
    EXPECT_EQ(api().DeleteService(statusOnly).error, err::kAccessDenied);

    // The reverse of the case above: config access allows the config query and refuses the status
    // query.
    const Handle configOnly = open(name, scm::kServiceQueryConfig).handle;
    EXPECT_EQ(api().QueryServiceStatus(configOnly, status).error, err::kAccessDenied);
    EXPECT_TRUE(api().QueryServiceConfig(configOnly, buffer, needed).ok);
}

// --- Handles ---

TEST_F(Conformance, ClosedHandlesAreInvalid) {
    const std::u16string name = target->uniqueServiceName();
    create(name);
    const Handle scm = manager();
    const Handle service = open(name).handle;
    // Closes both the service handle and the explicit manager handle. Every later call through
    // either must then fail with invalid-handle, including a second close.
    close(service);
    close(scm);

    ServiceStatus status{};
    std::vector<std::byte> buffer(1024);
    std::uint32_t needed = 0;
    EXPECT_EQ(api().QueryServiceStatus(service, status).error, err::kInvalidHandle);
    EXPECT_EQ(api().QueryServiceConfig(service, buffer, needed).error, err::kInvalidHandle);
    EXPECT_EQ(api().StartService(service, {}).error, err::kInvalidHandle);
    EXPECT_EQ(api().ControlService(service, scm::kControlStop, status).error, err::kInvalidHandle);
    EXPECT_EQ(api().DeleteService(service).error, err::kInvalidHandle);
    EXPECT_EQ(api().CloseServiceHandle(service).error, err::kInvalidHandle);
    EXPECT_EQ(api().OpenService(scm, name, scm::kServiceAllAccess).error, err::kInvalidHandle);
    CreateServiceArgs args = argsFor(target->uniqueServiceName());
    args.manager = scm;
    EXPECT_EQ(api().CreateService(args).error, err::kInvalidHandle);
}

TEST_F(Conformance, ManagerHandleIsNotAServiceHandle) {
    // Passes a manager handle where a service handle is expected.
    VC_UNLESS_DIFFERS("manager-handle-as-service");
    const Handle scm = manager();
    ServiceStatus status{};
    EXPECT_EQ(api().QueryServiceStatus(scm, status).error, err::kInvalidHandle);
    EXPECT_EQ(api().StartService(scm, {}).error, err::kInvalidHandle);
}

// --- Run states ---

TEST_F(Conformance, StartRunsThroughStartPending) {
    const Handle service = create(target->uniqueServiceName());
    ASSERT_TRUE(api().StartService(service, {}).ok);
    // The first read may already show running if the target starts quickly, so either state is
    // accepted.
    const std::uint32_t first = stateOf(service);
    EXPECT_TRUE(first == scm::kStartPending || first == scm::kRunning) << first;
    EXPECT_TRUE(waitFor(service, scm::kRunning));
}

TEST_F(Conformance, StopRunsThroughStopPending) {
    const Handle service = startRunning(target->uniqueServiceName());
    ServiceStatus status{};
    // The status filled in by the stop call may already show stopped.
    const CallResult stop = api().ControlService(service, scm::kControlStop, status);
    ASSERT_TRUE(stop.ok) << stop.error;
    EXPECT_TRUE(status.currentState == scm::kStopPending || status.currentState == scm::kStopped)
        << status.currentState;
    EXPECT_TRUE(waitFor(service, scm::kStopped));
}

TEST_F(Conformance, StartOfAStartedServiceIsRefused) {
    const Handle service = create(target->uniqueServiceName());
    ASSERT_TRUE(api().StartService(service, {}).ok);
    // Refused both while start is pending and after the service is running.
    EXPECT_EQ(api().StartService(service, {}).error, err::kServiceAlreadyRunning);
    ASSERT_TRUE(waitFor(service, scm::kRunning));
    EXPECT_EQ(api().StartService(service, {}).error, err::kServiceAlreadyRunning);
}

TEST_F(Conformance, StopOfAStoppedServiceIsRefused) {
    const Handle service = create(target->uniqueServiceName());
    ServiceStatus status{};
    const CallResult stop = api().ControlService(service, scm::kControlStop, status);
    EXPECT_FALSE(stop.ok);
    EXPECT_EQ(stop.error, err::kServiceNotActive);
}

TEST_F(Conformance, StopWhileStartPendingCannotBeAccepted) {
    // Only meaningful while the start is still pending. If the first read already shows another
    // state, the case is skipped rather than failed.
    VC_UNLESS_DIFFERS("stop-while-start-pending");
    const Handle service = create(target->uniqueServiceName());
    ASSERT_TRUE(api().StartService(service, {}).ok);
    if (stateOf(service) != scm::kStartPending)
        GTEST_SKIP() << "the service left start pending before it could be asked";
    ServiceStatus status{};
    EXPECT_EQ(api().ControlService(service, scm::kControlStop, status).error,
              err::kServiceCannotAcceptCtrl);
}

TEST_F(Conformance, MissingProgramCreatesButDoesNotStart) {
    CreateServiceArgs args = argsFor(target->uniqueServiceName());
    args.binaryPathName = target->missingProgram();
    const HandleResult created = createRaw(args);
    // Creation does not look at the program. Start does, fails with file-not-found, and leaves the
    // service stopped.
    ASSERT_NE(created.handle, 0u) << created.error;
    const CallResult start = api().StartService(created.handle, {});
    EXPECT_FALSE(start.ok);
    EXPECT_EQ(start.error, err::kFileNotFound);
    EXPECT_EQ(stateOf(created.handle), scm::kStopped);
}

// --- Deleting ---

TEST_F(Conformance, DeletedRunningServiceRunsOnUntilStopped) {
    const std::u16string name = target->uniqueServiceName();
    const Handle service = startRunning(name);
    // Marks the running service for delete. It keeps running, can still be opened, and a second
    // delete reports that it is already marked.
    ASSERT_TRUE(api().DeleteService(service).ok);

    EXPECT_EQ(stateOf(service), scm::kRunning);
    const HandleResult reopened = open(name);
    ASSERT_NE(reopened.handle, 0u) << "a service marked for delete stays openable";
    EXPECT_EQ(api().DeleteService(service).error, err::kServiceMarkedForDelete);

    ServiceStatus status{};
    ASSERT_TRUE(api().ControlService(service, scm::kControlStop, status).ok);
    ASSERT_TRUE(waitFor(service, scm::kStopped));
    // The service can only vanish after it has stopped and both handles to it are closed.
    close(reopened.handle);
    close(service);
    EXPECT_TRUE(waitUntilGone(name));
}

TEST_F(Conformance, NameIsTakenUntilTheDeletedServiceVanishes) {
    const std::u16string name = target->uniqueServiceName();
    const Handle service = startRunning(name);
    ServiceStatus status{};
    // The stop result is ignored, since the service is stopping in its own time.
    api().ControlService(service, scm::kControlStop, status);
    ASSERT_TRUE(api().DeleteService(service).ok);
    close(service);

    // The old one stops in its own time; until then the name is marked for delete.
    const HandleResult early = createRaw(argsFor(name));
    // The name's reuse is only checked when the early create is refused. If the old service
    // already vanished, the create succeeds and the case passes as it is.
    if (early.handle == 0) {
        EXPECT_EQ(early.error, err::kServiceMarkedForDelete);
        ASSERT_TRUE(waitUntilGone(name));
        EXPECT_NE(createRaw(argsFor(name)).handle, 0u);
    }
}

TEST_F(Conformance, DeletedServiceStaysWhileAHandleIsOpen) {
    const std::u16string name = target->uniqueServiceName();
    const Handle service = create(name);
    // The second handle keeps the deleted service alive: it can still be queried and reopened, and
    // its name refuses a new create.
    const Handle other = open(name).handle;
    ASSERT_TRUE(api().DeleteService(service).ok);
    close(service);

    EXPECT_EQ(stateOf(other), scm::kStopped);
    const Handle third = open(name).handle;
    EXPECT_NE(third, 0u);
    EXPECT_EQ(createRaw(argsFor(name)).error, err::kServiceMarkedForDelete);

    close(other);
    // third still holds the service after other is closed.
    EXPECT_EQ(stateOf(third), scm::kStopped) << "one handle still holds it";
    close(third);
    EXPECT_TRUE(waitUntilGone(name));
}

TEST_F(Conformance, StartOfAServiceMarkedForDeleteIsRefused) {
    VC_UNLESS_DIFFERS("start-marked-for-delete");
    const std::u16string name = target->uniqueServiceName();
    const Handle service = create(name);
    const Handle other = open(name).handle;
    ASSERT_TRUE(api().DeleteService(service).ok);
    // Start is refused through a handle opened before the delete.
    EXPECT_EQ(api().StartService(other, {}).error, err::kServiceMarkedForDelete);
}

TEST_F(Conformance, ServiceVanishesWhenItsLastHandleCloses) {
    const std::u16string name = target->uniqueServiceName();
    const Handle service = create(name);
    // With no other handle open, closing the only one lets the service vanish, and its name
    // becomes free to create again.
    ASSERT_TRUE(api().DeleteService(service).ok);
    close(service);
    EXPECT_TRUE(waitUntilGone(name));
    EXPECT_NE(createRaw(argsFor(name)).handle, 0u);
}

// --- Creation arguments ---

TEST_F(Conformance, TagNeedsALoadOrderGroup) {
    VC_UNLESS_DIFFERS("tag-without-group");
    // A tag with no load order group must be refused as an invalid parameter.
    CreateServiceArgs args = argsFor(target->uniqueServiceName());
    std::uint32_t tag = 1;
    args.tagId = &tag;
    const HandleResult created = createRaw(args);
    EXPECT_EQ(created.handle, 0u);
    EXPECT_EQ(created.error, err::kInvalidParameter);
}

TEST_F(Conformance, CreateAsTheToolDoesSucceeds) {
    // Uses the same arguments as the tool: auto start, group "1", a tag and a fixed password.
    CreateServiceArgs args = argsFor(target->uniqueServiceName());
    std::uint32_t tag = 1;
    args.startType = scm::kAutoStart;
    args.loadOrderGroup = u"1";
    args.tagId = &tag;
    args.password = u"Parlavo Voice Chat Server";
    const HandleResult created = createRaw(args);
    EXPECT_NE(created.handle, 0u) << created.error;
}

TEST_F(Conformance, InvalidCreateArgumentsAreRejected) {
    struct Case {
        const char* what;
        std::uint32_t serviceType, startType, errorControl;
    };
    // Each row changes one argument from the defaults and must be refused as an invalid parameter.
    // Every row uses a fresh name, so a wrongly accepted row cannot block the others.
    const std::array cases{
        Case{"unknown service type", 0x40, scm::kDemandStart, 0},
        Case{"start type past disabled", scm::kWin32OwnProcess, 5, 0},
        Case{"boot start for a program", scm::kWin32OwnProcess, 0, 0},
    };
    for (const Case& c : cases) {
        CreateServiceArgs args = argsFor(target->uniqueServiceName());
        args.serviceType = c.serviceType;
        args.startType = c.startType;
        args.errorControl = c.errorControl;
        const HandleResult created = createRaw(args);
        EXPECT_EQ(created.handle, 0u) << c.what;
        EXPECT_EQ(created.error, err::kInvalidParameter) << c.what;
    }
}

TEST_F(Conformance, ErrorControlPastCriticalIsRejected) {
    VC_UNLESS_DIFFERS("error-control-range");
    CreateServiceArgs args = argsFor(target->uniqueServiceName());
    // A target known to accept this error-control value is skipped.
    args.errorControl = 4;
    const HandleResult created = createRaw(args);
    EXPECT_EQ(created.handle, 0u);
    EXPECT_EQ(created.error, err::kInvalidParameter);
}

// --- Registry ---

TEST_F(Conformance, ServiceKeyComesAndGoesWithTheService) {
    const std::u16string name = target->uniqueServiceName();
    RegKey key = 0;
    // The key exists exactly while the service does: missing before create, present after it,
    // writable, and missing again once the service has vanished.
    EXPECT_EQ(openKey(keyOf(name), reg::kKeyAllAccess, key), 2);

    const Handle service = create(name);
    EXPECT_EQ(openKey(keyOf(name), reg::kKeyAllAccess, key), 0);
    EXPECT_NE(key, 0u);
    EXPECT_EQ(api().RegSetValueEx(key, std::u16string(u"Description"), 0, reg::kSz, u"text"), 0);

    ASSERT_TRUE(api().DeleteService(service).ok);
    close(service);
    ASSERT_TRUE(waitUntilGone(name));
    RegKey gone = 0;
    EXPECT_EQ(openKey(keyOf(name), reg::kKeyAllAccess, gone), 2);
}

TEST_F(Conformance, CreateKeyMakesEveryMissingLevel) {
    const std::u16string name = target->uniqueServiceName();
    create(name);
    const std::u16string deep = keyOf(name) + u"\\Level1\\Level2";
    RegKey key = 0;
    std::uint32_t disposition = 0;
    // Creates both missing levels in one call and reports a new key. Creating the same path again
    // reports that it opened the existing key.
    ASSERT_EQ(createKey(kHkeyLocalMachine, deep, key, &disposition), 0);
    EXPECT_NE(key, 0u);
    EXPECT_EQ(disposition, reg::kCreatedNewKey);
    EXPECT_EQ(api().RegSetValueEx(key, std::u16string(u"Value"), 0, reg::kSz, u"x"), 0);

    RegKey again = 0;
    ASSERT_EQ(createKey(kHkeyLocalMachine, deep, again, &disposition), 0);
    EXPECT_EQ(disposition, reg::kOpenedExistingKey);

    // Relative to an open key, one more level.
    RegKey child = 0;
    ASSERT_EQ(createKey(key, u"Level3", child, &disposition), 0);
    EXPECT_EQ(disposition, reg::kCreatedNewKey);
    RegKey opened = 0;
    // Opening the child under an uppercased name shows that key names also match regardless of
    // case.
    EXPECT_EQ(openKey(deep + u"\\LEVEL3", kKeyRead, opened), 0);
}

TEST_F(Conformance, KeyHandlesAreChecked) {
    const std::u16string name = target->uniqueServiceName();
    create(name);
    RegKey readOnly = 0;
    ASSERT_EQ(openKey(keyOf(name), kKeyRead, readOnly), 0);
    // A key opened for reading refuses writes. Registry calls return a signed status, hence the
    // casts of the error codes.
    EXPECT_EQ(api().RegSetValueEx(readOnly, std::u16string(u"Description"), 0, reg::kSz, u"x"),
              static_cast<std::int32_t>(err::kAccessDenied));

    // A value that no open call returned must be refused as an invalid handle, both as a key to
    // write and as a root to open from.
    const RegKey bogus = 0x7777;
    EXPECT_EQ(api().RegSetValueEx(bogus, std::u16string(u"Description"), 0, reg::kSz, u"x"),
              static_cast<std::int32_t>(err::kInvalidHandle));
    RegKey out = 0;
    EXPECT_EQ(api().RegOpenKeyEx(bogus, u"Sub", 0, kKeyRead, out),
              static_cast<std::int32_t>(err::kInvalidHandle));
}

// --- Files ---

TEST_F(Conformance, FileLengthOfExistingAndMissingFiles) {
    // A file that exists reports a length. A missing one reports none, together with a nonzero
    // error.
    const FileLengthResult present = api().FileLength(target->existingProgram());
    EXPECT_TRUE(present.length.has_value()) << present.error;
    const FileLengthResult missing = api().FileLength(target->missingProgram());
    EXPECT_FALSE(missing.length.has_value());
    EXPECT_NE(missing.error, 0u);
}

} // namespace
} // namespace vc::conformance
