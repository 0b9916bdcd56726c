// The simulated machine as the window's tests use it: every call goes to the SimMachine, and is
// recorded on the way; a test can also have the next starts refused or the state read as a
// code the simulation never enters by itself (continue/pause pending, paused).
#pragma once

#include "platform/sim/SimMachine.h"
#include "service/ServiceApi.h"

#include <optional>
#include <string>
#include <vector>

namespace vc::test {

// Implements ServiceApi for the window's tests by forwarding each call to a SimMachine it does not
// own. A few calls are logged into public vectors on the way, and StartService and
// QueryServiceStatus can be altered through the scripting fields.
class RecordingMachine final : public ServiceApi {
public:
    // Only a reference is kept, so the SimMachine must outlive this object.
    explicit RecordingMachine(sim::SimMachine& sim) : sim_(sim) {}

    // --- Scripting ---
    int refuseNextStarts = 0;                 // that many starts fail with 1053
    // This is applied only after a successful query, so a fault set on the simulation still shows
    // as a failed read. It lets tests read states such as 5, 6 and 7, which the simulation never
    // enters.
    std::optional<std::uint32_t> forcedState; // read in place of the service's own state

    // --- What was asked ---
    std::vector<std::string> calls; // "start", "stop", "delete", "create", in order
    // Records the access mask of each OpenService call, before forwarding, so failed opens are
    // recorded too.
    std::vector<std::uint32_t> opens;
    std::vector<CreateServiceArgs> creates;
    // Records the data string of every RegSetValueEx call, whatever its value name or type.
    std::vector<std::u16string> descriptions;
    // Records each path passed to FileLength, in call order.
    std::vector<std::u16string> fileQueries;

    HandleResult OpenSCManager(const std::optional<std::u16string>& machineName,
                               const std::optional<std::u16string>& databaseName,
                               std::uint32_t access) override {
        return sim_.OpenSCManager(machineName, databaseName, access);
    }
    HandleResult OpenService(Handle manager, const std::u16string& name,
                             std::uint32_t access) override {
        opens.push_back(access);
        return sim_.OpenService(manager, name, access);
    }
    CallResult QueryServiceStatus(Handle service, ServiceStatus& status) override {
        const CallResult result = sim_.QueryServiceStatus(service, status);
        // The override keeps the rest of the status from the simulation and replaces only the
        // current state.
        if (result.ok && forcedState)
            status.currentState = *forcedState;
        return result;
    }
    CallResult QueryServiceConfig(Handle service, std::span<std::byte> buffer,
                                  std::uint32_t& bytesNeeded) override {
        return sim_.QueryServiceConfig(service, buffer, bytesNeeded);
    }
    CallResult StartService(Handle service, std::span<const std::u16string> args) override {
        // "start" is logged before the refusal check, so refused starts still appear in calls.
        calls.push_back("start");
        if (refuseNextStarts > 0) {
            --refuseNextStarts;
            // A refused start never reaches the simulation, so the service's state stays as it
            // was.
            return {false, err::kServiceRequestTimeout};
        }
        return sim_.StartService(service, args);
    }
    CallResult ControlService(Handle service, std::uint32_t control,
                              ServiceStatus& status) override {
        // Every ControlService call is logged as "stop", whatever control code it carries.
        calls.push_back("stop");
        return sim_.ControlService(service, control, status);
    }
    CallResult DeleteService(Handle service) override {
        calls.push_back("delete");
        return sim_.DeleteService(service);
    }
    HandleResult CreateService(const CreateServiceArgs& args) override {
        calls.push_back("create");
        // The full arguments are kept so tests can inspect what would have been created.
        creates.push_back(args);
        return sim_.CreateService(args);
    }
    CallResult CloseServiceHandle(Handle handle) override {
        // Handle closing is forwarded without being logged.
        return sim_.CloseServiceHandle(handle);
    }
    std::int32_t RegOpenKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t options,
                              std::uint32_t access, RegKey& result) override {
        return sim_.RegOpenKeyEx(root, subKey, options, access, result);
    }
    std::int32_t RegCreateKeyEx(RegKey root, const std::u16string& subKey, std::uint32_t reserved,
                                const std::optional<std::u16string>& keyClass,
                                std::uint32_t options, std::uint32_t access,
                                const SecurityAttributes* attributes, RegKey& result,
                                std::uint32_t* disposition) override {
        return sim_.RegCreateKeyEx(root, subKey, reserved, keyClass, options, access, attributes,
                                   result, disposition);
    }
    std::int32_t RegSetValueEx(RegKey key, const std::optional<std::u16string>& valueName,
                               std::uint32_t reserved, std::uint32_t type,
                               const std::u16string& data) override {
        descriptions.push_back(data);
        return sim_.RegSetValueEx(key, valueName, reserved, type, data);
    }
    FileLengthResult FileLength(const std::u16string& path) override {
        fileQueries.push_back(path);
        return sim_.FileLength(path);
    }

private:
    // This reference is the only state shared with the simulation; every forwarded call acts on it
    // directly.
    sim::SimMachine& sim_;
};

} // namespace vc::test
