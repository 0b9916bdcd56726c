// The machine file's tables and the records read from and written to them: settings, faults and
// services (the registry is RegistryTable's). Each runs in its caller's transaction.
#pragma once

#include "platform/sim/ServiceRules.h"
#include "platform/sim/SimMachine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vc::sim {

class Db;

// Creates what is missing of the layout this program knows, and brings a file of the earlier
// layout up to it; refuses a newer one.
void writeSchema(Db& db);
// Everything gone but the layout: no services, the registry's base keys only, default settings.
void emptyMachine(Db& db);

// --- Settings and faults ---

MachineSettings readSettings(Db& db);
void writeTiming(Db& db, Timing timing);
void writeHang(Db& db, Hang hang);
void writeRefuseStart(Db& db, std::optional<std::uint32_t> code);
void writeCodePage(Db& db, std::string_view name);
void writeFault(Db& db, std::string_view call, std::uint32_t code);
void deleteFaults(Db& db);

// --- Services ---

// In the order of their folded names.
std::vector<ServiceRecord> readServices(Db& db);

// How a new service's name and display name stand with those already there: names and display
// names share one space, so neither may repeat another service's name or display name.
enum class NameUse { Free, Taken, TakenMarkedForDelete, Clashes };
NameUse nameUse(Db& db, std::u16string_view name, std::u16string_view displayName);
// The tag the next service in a load-order group gets: one more than the highest there.
std::uint32_t nextTag(Db& db, std::u16string_view group);

// The new service's row id; service.id is not read.
std::int64_t insertService(Db& db, const ServiceRecord& service);
void writeRun(Db& db, std::int64_t id, const RunRecord& run, std::uint32_t exitCode);
void markForDelete(Db& db, std::int64_t id);
void deleteService(Db& db, std::int64_t id);

} // namespace vc::sim
