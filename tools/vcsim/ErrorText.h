// The system's message for a Windows error code, as sc and reg print it.
#pragma once

#include <cstdint>
#include <string>

namespace vc::vcsim {

std::string errorText(std::uint32_t code);

} // namespace vc::vcsim
