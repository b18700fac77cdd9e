// kx-host: the simulated "Torvik Live" host. Loads the module, runs its
// classes and prints every effect they have on the host.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>
#include "host/host_program.h"
#include "platform/library.h"

namespace {
extern "C" void onStopSignal(int) { Quillet::requestHostProgramStop(); }
} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::vector<std::string> args(argv, argv + argc);
    // The real location of the program, not the name it was started by:
    // the default module is found from it, through symbolic links and PATH.
    const std::string self = Quillet::platform::executablePath();
    if (!self.empty() && !args.empty())
        args[0] = self;
    return Quillet::runHostProgram(args, std::cin, std::cout, std::cerr);
}
