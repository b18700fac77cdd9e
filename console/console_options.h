// The command line of kx-console.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/trace_filter.h"
#include "console/trace_format.h"

namespace Quillet::Console {

enum class ConsoleMode {
    Interactive, // the terminal screen
    Script,      // run a script, exit with its result
    Monitor,     // keep the link, print the trace
};

struct ConsoleOptions {
    uint8_t address[4] = {127, 0, 0, 1};
    uint16_t port = 49344;
    ConsoleMode mode = ConsoleMode::Interactive;
    bool modeGiven = false;                // --script or --monitor was given
    std::string scriptPath;                // "-" for standard input
    bool trace = false;                    // trace lines to standard output
    std::string traceFile;                 // and/or into this file
    TraceShow traceShow = TraceShow::Both; // --trace-show
    TraceFilter traceFilter;               // --trace-filter
    bool traceFilterGiven = false;
    std::string pcapPath;    // --pcap: the link's traffic as a pcap file
    std::string sysExPath;   // --syx: the received frames as a SysEx dump
    std::string recordPath;  // --record: the session as a script
    int64_t durationMs = -1; // -1: no limit
    int32_t meterIntervalMs = 100;
    bool metersAtStart = false; // --meters was given
    bool hellos = true;
    bool acks = true;
    bool ascii = false;
    bool help = false;
    bool version = false;    // --version
    bool manualPage = false; // --manual-page
    bool scriptHelp = false;
    bool freePort = false; // print a free port and exit
};

// Parses argv[1..] (CLI11: --opt=value or --opt value, short forms);
// portVariable is KX_CONSOLE_PORT's value (null when unset), used unless
// --port is given. --host takes an address or a name, resolved here. False
// with a one-line message for a bad option or value.
bool parseConsoleOptions(const std::vector<std::string>& arguments, const char* portVariable, ConsoleOptions* options,
                         std::string* error);

// Reads a dotted IPv4 address ("127.0.0.1").
bool parseAddressV4(const std::string& text, uint8_t address[4]);
// Reads a port 1..65535.
bool parsePort(const std::string& text, uint16_t* port);

// The text of --help, the manual page (roff) and the --version line, from
// the option definitions of parseConsoleOptions.
std::string consoleUsage();
std::string consoleManualPage();
std::string consoleVersion();

} // namespace Quillet::Console
