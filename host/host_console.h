// The text commands of kx-host, one a line, as a person or a test types
// them. Each line gets its answer: "ok ..." or "error: ...", after the
// lines of a dump.
#pragma once
#include <string>
#include <vector>

namespace Quillet {

class SimulatedHost;

struct ConsoleReply {
    std::vector<std::string> lines;
    bool quit = false;
};

// Words of a line: white space separates them, "double quotes" make one
// word (with \" and \\ inside). False for an unterminated quote.
bool splitConsoleLine(const std::string& line, std::vector<std::string>* words);

// Runs one line on the host. Empty lines and lines starting with # answer
// nothing.
ConsoleReply runConsoleLine(SimulatedHost& host, const std::string& line);

// The help text, one entry a line.
std::vector<std::string> consoleHelp();

} // namespace Quillet
