// kx-host as a function: options, loading the module, the idle loop with
// the text commands of host_console.h, and the shut-down.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace Quillet {

// Exit statuses of kx-host.
constexpr int kHostExitClean = 0;
constexpr int kHostExitError = 1;      // bad options, module not loaded, a class refused
constexpr int kHostExitLeftovers = 2;  // a module left something registered or unreleased

// args[0] is the program's path (its folder holds the default module).
// Reads commands from input until "quit", its end or a stop request; writes
// every "host: " line, answers and errors to output.
int runHostProgram(const std::vector<std::string>& args, std::istream& input, std::ostream& output);

// Ends a running runHostProgram at its next idle pass; safe from a signal
// handler.
void requestHostProgramStop();

// The usage text.
std::string hostProgramUsage();

} // namespace Quillet
