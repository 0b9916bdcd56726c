// Whether the service may be installed from a folder. It runs as LocalSystem, so whoever can
// change its program, a file beside it, the folder that holds them or a folder above it can run
// code as the system: only the system, the administrators and the tool's own user may.
#pragma once

#include "platform/FileSystem.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vc {

struct InstallLocation {
    // The first path that someone else could change, whose security cannot be read, or that
    // leads out of the folder; none when the service may be installed from it.
    std::optional<std::u16string> refused;
    // The named files as they really are, links and junctions resolved, in the order named: what
    // the service is installed from, never a path through a link that could be pointed elsewhere.
    std::vector<std::u16string> files;
};

// folder: the folder the service would run from, ending in its separator; names: the files in
// it that the service runs with, which must lie in the folder itself, not behind a link.
InstallLocation checkInstallLocation(const FileSystem& files, const std::u16string& folder,
                                     std::initializer_list<const char16_t*> names);

} // namespace vc
