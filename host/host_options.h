// The command line of kx-host: its options, written once for --help, the
// manual page and the parser.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>
#include "host/simulated_host.h"

namespace Quillet {

struct HostProgramOptions {
    HostOptions host;
    std::string modulePath; // as the user means it, or the default module
    // Each "host: " line starts with the time since the host started, as
    // the console's trace writes it ("    12.345 host: ready").
    bool logTimes = false;
};

// Parses args (args[0] is the program's own file; its folder leads to the
// default module). moduleVariable is KX_MODULE's value (null when unset).
// Returns -1 when the program is to run; otherwise the status to exit with:
// 0 after --help, --version or --manual-page (written to out), and
// kHostExitUsage after a usage error (one line on errors).
int parseHostProgramOptions(const std::vector<std::string>& args, const char* moduleVariable,
                            HostProgramOptions* options, std::ostream& out, std::ostream& errors);

} // namespace Quillet
