// vcsim's command line: sc- and reg-like verbs on the simulated machine, and the verbs that set
// its faults, timing and code page. Separate from main() so that the whole command can be run
// with any streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vc::vcsim {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1; // the machine refused; the error is printed as sc/reg do
inline constexpr int kExitUsage = 2;   // the command line is wrong; nothing was changed
inline constexpr int kExitNoMachine = 3;

// args excludes the program name.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string usage();

} // namespace vc::vcsim
