// The command-line conventions the three programs share.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include "tools/cli/command_line.h"

namespace Quillet::testing_support::tools_tests {

using namespace Quillet::tools;

namespace {

// Runs the shared command-line code in-process for a made-up program and checks status, output and
// error text. Each parse() call builds a fresh CLI::App, feeds it the arguments and collects
// everything in a Parsed, so no state passes from one case to the next. A status of -1 means the
// values were taken and the program goes on, 0 follows help, version or manual page, and
// kUsageErrorStatus a refused argument.
struct Parsed {
    int status = -1;
    std::string out;
    std::string errors;
    int count = 0;
    std::string name;
};

const ProgramDescription kProgram{
    "kx-sample", "a sample program", "It takes a count and a name.", {{"Exit status", "0  fine\n2  a usage error"}}};

Parsed parse(const std::vector<std::string>& arguments) {
    Parsed p;
    CLI::App app;
    prepareCommandLine(app, kProgram);
    // The range 1 to 9 is what the usage errors below quote as "1..9".
    addNumberOption(app, "-c,--count", &p.count, 1, 9, "How many");
    app.add_option("--name", p.name, "Whose");
    std::ostringstream out;
    std::ostringstream errors;
    p.status = parseCommandLine(app, kProgram, arguments, out, errors);
    p.out = out.str();
    p.errors = errors.str();
    return p;
}

TEST(CommandLine, ValuesInEveryUsualSpelling) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--count=3", "--name=Vox"},
                                               {"--count", "3", "--name", "Vox"},
                                               {"-c", "3", "--name", "Vox"},
                                               {"-c3", "--name=Vox"}}) {
        const Parsed p = parse(arguments);
        EXPECT_EQ(p.status, -1) << arguments[0] << p.errors;
        EXPECT_EQ(p.count, 3) << arguments[0];
        EXPECT_EQ(p.name, "Vox") << arguments[0];
        EXPECT_EQ(p.out + p.errors, "");
    }
    const Parsed twice = parse({"--count=3", "-c", "4"});
    EXPECT_EQ(twice.count, 4) << "the last one counts";
}

TEST(CommandLine, HelpVersionAndManualPageGoToStandardOutput) {
    const Parsed help = parse({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: kx-sample"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--count"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status:\n  0  fine\n"), std::string::npos) << help.out;
    EXPECT_EQ(parse({"-h"}).out, help.out);
    EXPECT_EQ(help.errors, "");

    const Parsed version = parse({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kx-sample 1.0.0.14\n");
    EXPECT_EQ(parse({"-V"}).out, version.out);

    const Parsed page = parse({"--manual-page"});
    EXPECT_EQ(page.status, 0);
    // rfind with position 0 can match only at the very start, so this demands that the page begins
    // with the header.
    EXPECT_EQ(page.out.rfind(".TH KX-SAMPLE 1 \"\" \"kx-extension 1.0.0.14\"", 0), 0u) << page.out;
    EXPECT_NE(page.out.find("\\-c, \\-\\-count"), std::string::npos) << page.out;
    EXPECT_NE(page.out.find(".SH EXIT STATUS\n.TP\n.B 0\nfine\n"), std::string::npos) << page.out;
    EXPECT_EQ(help.out.find("manual-page"), std::string::npos) << "not offered in --help";
}

TEST(CommandLine, UsageErrorsAreOneLineOnStandardErrorWithStatusTwo) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "value"}, "unknown option --bogus"},
        {{"stray", "--bogus=1"}, "unknown option --bogus"},
        {{"--count"}, "--count needs a value"},
        {{"--name=x", "--count"}, "--count needs a value"},
        {{"--count=many"}, "--count takes 1..9, not many"},
        {{"--count=12"}, "--count takes 1..9, not 12"},
        {{"-c", "010"}, "--count takes 1..9, not 010"},
        {{"--count=-3"}, "--count takes 1..9, not -3"},
        {{"--count=0x3"}, "--count takes 1..9, not 0x3"},
        {{"stray"}, "unexpected argument stray"},
        {{"--coun=3"}, "unknown option --coun"},
    };
    // An unknown option is reported ahead of a stray argument, even one that stands before it. 010
    // and 0x3 are refused although they would be 8 and 3, both in range, if read as octal and
    // hexadecimal. Errors name the option as --count even when it was given as -c.
    for (const auto& c : cases) {
        const Parsed p = parse(c.arguments);
        EXPECT_EQ(p.status, kUsageErrorStatus) << c.arguments[0];
        EXPECT_EQ(p.out, "") << c.arguments[0];
        EXPECT_EQ(p.errors, std::string("kx-sample: ") + c.message + " (see --help)\n");
    }
}

} // namespace
} // namespace Quillet::testing_support::tools_tests
