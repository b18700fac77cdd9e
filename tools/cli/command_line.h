// What the three programs share on their command lines: -h/--help on
// standard output, -V/--version with the project's version, every usage
// error as one line on standard error that begins with the program's name,
// with status 2, and a manual page written from the same option definitions
// as --help.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>
#include <CLI/CLI.hpp>

namespace Quillet::tools {

constexpr int kUsageErrorStatus = 2;

// A section of the manual page and of --help (after the options), such as
// the exit statuses or the environment. Paragraphs are separated by blank
// lines; a line that begins with blanks stays a line of its own.
struct ManualSection {
    std::string title;
    std::string text;
};

// The program's name, one line on what it is, and the sections; the options
// are added to app by the program.
struct ProgramDescription {
    std::string name;
    std::string summary;
    std::string description;
    std::vector<ManualSection> sections;
};

// Sets up app for the program: name, description, -h/--help, -V/--version,
// the hidden --manual-page, sections as the help's footer, and a
// --opt=value / --opt value syntax without option prefixes guessed.
void prepareCommandLine(CLI::App& app, const ProgramDescription& program);

// The one-line message of a parse error in the programs' words: "unknown
// option --x", "unexpected argument x", "--x needs a value", or the
// option's own message ("--x takes 1..9, not 12").
std::string usageMessage(const CLI::ParseError& error);

// Parses the arguments after the program's own name. Returns -1 when the
// program is to go on; otherwise the status to exit with: 0 after --help,
// --version or --manual-page (written to out), 2 after a usage error
// (written to errors as "NAME: what was wrong (see --help)").
int parseCommandLine(CLI::App& app, const ProgramDescription& program, const std::vector<std::string>& arguments,
                     std::ostream& out, std::ostream& errors);
int parseCommandLine(CLI::App& app, const ProgramDescription& program, int argc, const char* const* argv,
                     std::ostream& out, std::ostream& errors);

// The manual page (roff, section 1) of the program's options and sections.
std::string manualPage(const CLI::App& app, const ProgramDescription& program);

// A number option: decimal digits only (no sign, no base prefix, so "010"
// is ten), within low..high; a bad value is a usage error "--NAME takes
// RANGE, not VALUE" (RANGE: range, or "low..high" when empty). store gets
// the number.
CLI::Option* addNumberOption(CLI::App& app, const std::string& names, const std::function<void(int64_t)>& store,
                             int64_t low, int64_t high, const std::string& description,
                             const std::string& typeName = "N", const std::string& range = "");
template <typename T>
CLI::Option* addNumberOption(CLI::App& app, const std::string& names, T* value, int64_t low, int64_t high,
                             const std::string& description, const std::string& typeName = "N",
                             const std::string& range = "") {
    return addNumberOption(
        app, names, [value](int64_t number) { *value = static_cast<T>(number); }, low, high, description, typeName,
        range);
}

// Reads a decimal number within low..high as addNumberOption does.
bool parseDecimal(const std::string& text, int64_t low, int64_t high, int64_t* value);

// What --version prints: "NAME 1.0.0.14".
std::string versionLine(const std::string& program);

// The text of a usage error as the programs print it.
std::string usageErrorLine(const std::string& program, const std::string& message);

} // namespace Quillet::tools
