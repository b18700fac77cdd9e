// kx-host's manual page and --help, written from the same definitions: the
// standard-input commands, the options with the calls and actions of
// --inside, and the sections a reader looks for.
#include <gtest/gtest.h>
#include <sstream>
#include "host/host_console.h"
#include "host/host_options.h"
#include "host/inside_actions.h"

namespace Quillet::testing_support::host_tests {
namespace {

std::string programText(const std::string& option) {
    HostProgramOptions options;
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(parseHostProgramOptions({"kx-host", option}, nullptr, &options, out, errors), 0) << errors.str();
    return out.str();
}

// The page's text as a reader sees it: roff's escaped minus and backslash
// as plain characters.
std::string plainRoff(const std::string& page) {
    std::string text;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\\' && i + 1 < page.size() && (page[i + 1] == '-' || page[i + 1] == 'e')) {
            text.push_back(page[i + 1] == '-' ? '-' : '\\');
            ++i;
        } else {
            text.push_back(page[i]);
        }
    }
    return text;
}

// Whether a ".B" line of the page (an option's entry) names the option.
bool hasOptionEntry(const std::string& page, const std::string& option) {
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(".B ", 0) == 0 && (line + " ").find(option + " ") != std::string::npos)
            return true;
    return false;
}

TEST(HostManualPage, ListsTheCommandsTheOptionsAndTheUsualSections) {
    const std::string page = plainRoff(programText("--manual-page"));
    const std::string help = programText("--help");
    for (const char* section : {".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH COMMANDS", ".SH FILES",
                                ".SH ENVIRONMENT", ".SH EXIT STATUS", ".SH EXAMPLES", ".SH SEE ALSO"})
        EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    for (const char* heading : {"Commands:", "Files:", "Environment:", "Exit status:", "Examples:", "See also:"})
        EXPECT_NE(help.find(heading), std::string::npos) << "--help has the same sections: " << heading;
    // Every command of "help", as the program answers it.
    for (const std::string& line : consoleHelp()) {
        EXPECT_NE(page.find(line), std::string::npos) << "the page lacks: " << line;
        const std::string verb = line.substr(0, line.find(' '));
        EXPECT_NE(help.find("  " + verb), std::string::npos) << "--help lacks: " << verb;
    }
    for (const char* option : {"--inside", "--instances", "--log-times", "--nested-idle", "--skip-terminate",
                               "--release-order", "--reopen-project", "--jumping-clock", "--module"})
        EXPECT_TRUE(hasOptionEntry(page, option)) << option;
    for (const auto& call : hostCallNames())
        EXPECT_NE(page.find(call.name), std::string::npos) << call.name;
    for (const auto& action : insideActionNames())
        EXPECT_NE(page.find(action.name), std::string::npos) << action.name;
    for (const char* text : {"KX_CONSOLE_PORT", "KX_MODULE", "kx-console(1)", "KX_CONSOLE_PORT=0 kx-host --log-times"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

} // namespace
} // namespace Quillet::testing_support::host_tests
