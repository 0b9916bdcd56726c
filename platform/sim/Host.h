// What the simulated machine takes from the computer it runs on: its name, and its files, which
// are the machine's files (a service's program, the files the tool probes).
#pragma once

#include "service/ServiceApi.h"

#include <string>
#include <string_view>

namespace vc::sim {

// True for a machine name that means this one: none, ".", "localhost" or the host's name, with
// or without leading backslashes.
bool isThisMachine(std::u16string_view name);
bool regularFileExists(const std::u16string& path);
// A file's length, or the error Windows gives for the path.
FileLengthResult fileLength(const std::u16string& path);

} // namespace vc::sim
