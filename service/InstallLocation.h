// Whether the service may be installed from a folder. It runs as LocalSystem, so whoever can
// change its program, its XML file, the folder that holds them or a folder above it can run
// code as the system: only the system, the administrators and the tool's own user may.
#pragma once

#include "platform/FileSystem.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace vc {

// The first of the paths that someone else could change (or whose security cannot be read),
// as the file system names it after resolving links; none when the location is safe.
// folder: the folder the service would run from, ending in its separator; names: the files in
// it that the service runs with.
std::optional<std::u16string> pathOthersCanChange(const FileSystem& files,
                                                  const std::u16string& folder,
                                                  std::initializer_list<const char16_t*> names);

} // namespace vc
