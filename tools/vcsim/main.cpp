// vcsim: reads and changes the simulated Windows machine, as sc and reg do.
#include "Cli.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vc::vcsim::run(args, std::cout, std::cerr);
}
