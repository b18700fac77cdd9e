// kx-host as a function: options, loading the module, the idle loop with
// the text commands of host_console.h, and the shut-down.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace Quillet {

// Exit statuses of kx-host.
constexpr int kHostExitClean = 0;
constexpr int kHostExitError = 1;     // module not loaded, a class refused
constexpr int kHostExitUsage = 2;     // a usage error (unknown option, bad value)
constexpr int kHostExitLeftovers = 3; // a module left something registered or unreleased

// args[0] is the program's own file (the default module is found from its
// folder). Reads commands from input until "quit", its end or a stop
// request; writes every "host: " line, answers and --help to output, and
// usage errors and runtime errors (a module that does not load, a class
// that refuses the host) to errors, one line each beginning "kx-host: "
// (the two-stream form writes them to output too).
int runHostProgram(const std::vector<std::string>& args, std::istream& input, std::ostream& output,
                   std::ostream& errors);
int runHostProgram(const std::vector<std::string>& args, std::istream& input, std::ostream& output);

// Ends a running runHostProgram at its next idle pass; safe from a signal
// handler.
void requestHostProgramStop();

// The text of --help.
std::string hostProgramUsage();

} // namespace Quillet
