// kx-host: the simulated "Torvik Live" host. Loads the module, runs its
// classes and prints every effect they have on the host.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>
#include "host/host_program.h"

namespace {
extern "C" void onStopSignal(int) { Quillet::requestHostProgramStop(); }
} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::vector<std::string> args(argv, argv + argc);
    return Quillet::runHostProgram(args, std::cin, std::cout);
}
