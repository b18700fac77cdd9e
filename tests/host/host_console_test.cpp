// kx-host's text commands and the program: options, errors, a session.
#include <gtest/gtest.h>
#include <sstream>
#include "host/host_console.h"
#include "host/host_program.h"
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Checks the console at three levels: splitting a line into words, running one command against a
// host in the same process, and running the whole program on string streams. The fixture tests
// send lines straight to runConsoleLine and read the reply lines, while the program tests feed a
// script as standard input and look at the status, the output and the error text. Commands in one
// test share one host, so each reply can depend on the lines sent before it.
TEST(HostConsoleWords, QuotesMakeOneWord) {
    // Runs of spaces separate words, and inside quotes a backslash keeps the next quote or
    // backslash as a plain character. Empty quotes still count as a word, so the third line gives
    // three words with an empty one in the middle, while an empty line gives none.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"run \"Transport\" \"Fast Forward\"", {"run", "Transport", "Fast Forward"}},
        {"  marker   add 12.5 \"Say \\\"hi\\\" \\\\ now\" ", {"marker", "add", "12.5", "Say \"hi\" \\ now"}},
        {"setting \"\" x", {"setting", "", "x"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        ASSERT_TRUE(splitConsoleLine(c.first, &words)) << c.first;
        EXPECT_EQ(words, c.second) << c.first;
    }
    std::vector<std::string> words;
    // A quote left open makes the split fail; what is left in words is not checked.
    EXPECT_FALSE(splitConsoleLine("run \"Transport", &words));
}

// Each test gets a new host that has already been started, so marker numbers, channel counts and
// the open project begin the same way every time.
struct ConsoleFixture : ::testing::Test {
    SimulatedHost host{manualOptions()};
    void SetUp() override { host.start(); }
    std::vector<std::string> say(const std::string& line) { return runConsoleLine(host, line).lines; }
    std::string first(const std::string& line) {
        auto lines = say(line);
        return lines.empty() ? std::string("(nothing)") : lines.front();
    }
};

TEST_F(ConsoleFixture, EveryCommandAnswersOkOrAnError) {
    // The rows run in order on one host, so their order matters. After timeFormat 0 positions read
    // as seconds: displayTime 0.5 of 300 s gives 150.000. The new marker is 9 because eight exist
    // at the start, and removing it twice fails the second time. Setting 8 channels first is what
    // makes channel 30 unknown.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"run \"Transport\" \"Start\"", "ok"},
        {"run \"Transport\" \"Jump\"", "error: unknown command \"Transport\" \"Jump\""},
        {"run Transport", "error: usage: run \"<category>\" \"<command>\""},
        {"set timeFormat 0", "ok timeFormat 0 \"Seconds\", the position reads 0.000"},
        {"set timeFormat 9", "error: no time format 9 (0 seconds, 1 clock, 2 timecode, 3 bars and beats, 4 samples)"},
        {"set displayTime 0.5", "ok displayTime: located to 150.000 s of 300.000, the position reads 150.000"},
        {"set displayTime 2", "error: displayTime takes a fraction from 0 to 1"},
        {"set cycle 1", "ok cycle 1 \"On\""},
        {"set volume 1", "error: no parameter volume"},
        {"set cycle on", "error: not a number: on"},
        {"locate 12.5", "ok 12.500"},
        {"locate soon", "error: usage: locate <seconds>"},
        {"marker add 12.5 \"Chorus\"", "ok marker 9"},
        {"marker add -1 \"Before\"", "error: not a position: -1"},
        {"marker remove 9", "ok"},
        {"marker remove 9", "error: no marker 9"},
        {"channels 8", "ok"},
        {"channels 300", "error: usage: channels <0..256>"},
        {"meter 3 -12.5", "ok"},
        {"meter 30 -12.5", "error: no channel 30"},
        {"meter 3 loud", "error: usage: meter <channel> <dB|-oo>"},
        {"stereo -3 -oo", "ok"},
        {"setting \"MultiTrackMode\" \"MonoMode\"", "ok"},
        {"project save", "ok"},
        {"frobnicate", "error: unknown command frobnicate (try help)"},
        {"run \"open", "error: a quote is not closed"},
        {"# a comment", "(nothing)"},
        {"", "(nothing)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(first(c.first), c.second) << c.first;
    // These read the host itself, to show that the commands changed its state and did not just
    // answer ok. The refused rows must leave no trace: the count is still 8 after "channels 300".
    EXPECT_TRUE(host.transport().playing());
    EXPECT_TRUE(host.transport().cycleOn());
    EXPECT_EQ(host.mixer().channelCount(), 8);
    EXPECT_EQ(displayText(host.mixer().channelMeter(3)->primaryMeter(0)), "-12.5");
    // Index 1 is the second value of "stereo -3 -oo".
    EXPECT_EQ(displayText(host.mixer().stereoMeter()->primaryMeter(1)), "-oo");
    EXPECT_EQ(host.settings()["MultiTrackMode"], "MonoMode");
    // The host's own commands print no effect lines.
    EXPECT_EQ(host.effects().lines(), std::vector<std::string>{"host: ready"});
}

TEST_F(ConsoleFixture, DumpsListTheStateThenOk) {
    auto transport = say("dump transport");
    // Eleven lines of state and the closing ok.
    ASSERT_EQ(transport.size(), 12u);
    EXPECT_EQ(transport[0], "transport record 0 \"Off\"");
    EXPECT_EQ(transport[2], "transport stop 1 \"On\"");
    EXPECT_EQ(transport[8], "transport displayTime 0 \"0:00:00.000\"");
    EXPECT_EQ(transport[9], "transport timeFormat 1 \"Clock\"");
    // The position here is in plain seconds although the time format is Clock, as displayTime
    // shows two lines earlier.
    EXPECT_EQ(transport[10], "transport position 0.000 length 300.000");
    EXPECT_EQ(transport.back(), "ok");

    auto tracks = say("dump tracks");
    // 26 tracks and the ok, so index 25 holds the last track.
    ASSERT_EQ(tracks.size(), 27u);
    EXPECT_EQ(tracks[2], "track 3 \"Audio 3\" #FFC8B800 audio");
    EXPECT_EQ(tracks[25], "track 26 \"MIDI 2\" #FFE87000 midi");
    auto markers = say("dump markers");
    ASSERT_EQ(markers.size(), 9u);
    EXPECT_EQ(markers[0], "marker 1 \"Intro\" 10.000");
    auto mixer = say("dump mixer");
    // One header line, 64 channels at indexes 1 to 64, then four closing lines that start with the
    // stereo output at index 65.
    ASSERT_EQ(mixer.size(), 1u + 64u + 4u);
    EXPECT_EQ(mixer[0].rfind("mixer 64 audio channels; columns: channel <n>", 0), 0u) << mixer[0];
    EXPECT_EQ(mixer[65], "output \"Stereo Out\" -oo -oo -oo -oo");
    auto recording = say("dump recording");
    // 14400 seconds are four hours.
    EXPECT_EQ(recording[0], "recording remainingRecordTime 14400 \"4:00:00\"");
    EXPECT_EQ(first("dump settings"), "setting \"MultiTrackMode\" \"StereoMode\"");
    EXPECT_EQ(first("dump everything"), "error: usage: dump transport|recording|tracks|markers|mixer|settings");
}

// The steps depend on each other: start() has opened a project, closing it makes the commands that
// need one fail, and a second close is refused until "project open" brings one back.
TEST_F(ConsoleFixture, ProjectCloseAndOpen) {
    EXPECT_EQ(first("project open"), "error: a project is open already");
    EXPECT_EQ(first("project close"), "ok");
    EXPECT_EQ(first("dump tracks"), "error: no project is open");
    EXPECT_EQ(first("marker add 1 \"x\""), "error: no project is open");
    EXPECT_EQ(first("project close"), "error: no project is open, or a component keeps it open");
    EXPECT_EQ(first("project open"), "ok");
    EXPECT_EQ(first("project reopen"), "error: usage: project open|close|save");
}

// The command only sets the flag in its reply; ending the session is left to whoever reads that
// reply.
TEST_F(ConsoleFixture, QuitEndsTheSession) {
    const ConsoleReply reply = runConsoleLine(host, "quit");
    EXPECT_TRUE(reply.quit);
    EXPECT_EQ(reply.lines, std::vector<std::string>{"ok"});
}

// ---- The program ------------------------------------------------------------------

struct ProgramRun {
    int status;
    std::string output;
    std::string errors;
};

// Runs the program inside the test process, with the program name as the first argument as a shell
// would pass it. The call returns once the input ends or says quit, so the streams are complete
// when they are copied.
ProgramRun runProgram(const std::vector<std::string>& options, const std::string& input) {
    std::vector<std::string> args;
    args.reserve(options.size() + 1);
    args.emplace_back("kx-host");
    for (const std::string& option : options)
        args.push_back(option);
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream errors;
    const int status = runHostProgram(args, in, out, errors);
    return {status, out.str(), errors.str()};
}

// The added newline ties the match to the end of a line but not to its start, so the text may also
// be the tail of a longer line.
bool has(const ProgramRun& run, const std::string& line) { return run.output.find(line + "\n") != std::string::npos; }

TEST(HostProgram, ASessionWithTheProbeModule) {
    // The script goes on after quit on purpose: "dump transport" would print a "transport record"
    // line if it were still read. With four audio tracks the first MIDI track gets number 5.
    const ProgramRun run = runProgram({"--module", KX_PROBE_MODULE, "--idle-ms", "1", "--tracks", "4"},
                                      "dump tracks\nrun \"Transport\" \"Cycle\"\nquit\ndump transport\n");
    EXPECT_EQ(run.status, kHostExitClean) << run.output;
    EXPECT_TRUE(has(run, "host: ready")) << run.output;
    EXPECT_TRUE(has(run, "track 4 \"Audio 4\" #FF601888 audio"));
    EXPECT_TRUE(has(run, "track 5 \"MIDI 1\" #FF0098F8 midi"));
    EXPECT_TRUE(has(run, "host: shut down"));
    EXPECT_EQ(run.output.find("transport record"), std::string::npos) << "nothing runs after quit";
    EXPECT_EQ(run.output.find("host: left attached"), std::string::npos);
    EXPECT_LT(run.output.find("host: ready"), run.output.find("host: shut down"));
}

TEST(HostProgram, EndOfInputShutsDownAfterTheCommands) {
    const ProgramRun run = runProgram({"--module", KX_PROBE_MODULE}, "locate 3\n");
    EXPECT_EQ(run.status, kHostExitClean);
    // The position reads in clock form because this session never changes the time format.
    EXPECT_TRUE(has(run, "ok 0:00:03.000")) << run.output;
    EXPECT_TRUE(has(run, "host: shut down"));
}

TEST(HostProgram, ARefusalIsReportedWithStatusOne) {
    // One refusing class is enough for the error status, even though the other class runs and the
    // host gets ready.
    const ProgramRun refusing = runProgram({"--module", KX_PROBE_MODULE_WITH_REFUSER}, "");
    EXPECT_EQ(refusing.status, kHostExitError);
    EXPECT_TRUE(has(refusing, "host: refused \"Probe Refuser\""));
    EXPECT_TRUE(has(refusing, "host: ready")) << "the other class runs";
    EXPECT_EQ(refusing.errors, "kx-host: the module's class \"Probe Refuser\" refused the host; the others run\n");

    // Under another host name the module's class refuses as well, and with no class left the host
    // never reports ready.
    const ProgramRun renamed = runProgram({"--module", KX_PROBE_MODULE, "--host-name", "Other Host"}, "");
    EXPECT_EQ(renamed.status, kHostExitError);
    EXPECT_TRUE(has(renamed, "host: refused \"Probe Service\""));
    EXPECT_EQ(renamed.errors, "kx-host: every class of the module refused the host (\"Probe Service\")\n");
    EXPECT_FALSE(has(renamed, "host: ready"));
}

TEST(HostProgram, UsageErrorsGoToStandardErrorWithStatusTwo) {
    // The expected texts are beginnings of messages, so a message may go on, for example with the
    // allowed choices. The row "--tracks=-1" shows that a value starting with a minus still
    // reaches the range check.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--module"}, "--module needs a value"},
        {{"--idle-ms", "0"}, "--idle-ms takes 1..10000, not 0"},
        {{"--tracks", "many"}, "--tracks takes 0..1000, not many"},
        {{"--tracks=-1"}, "--tracks takes 0..1000, not -1"},
        {{"--colour", "red"}, "unknown option --colour"},
        {{"--release-order", "middle"}, "--release-order"},
        {{"stray"}, "unexpected argument stray"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(c.first, "");
        EXPECT_EQ(run.status, kHostExitUsage) << c.second;
        EXPECT_EQ(run.output, "") << c.second;
        EXPECT_EQ(run.errors.rfind("kx-host: " + c.second, 0), 0u) << run.errors;
        // The first newline must be the last character. For empty text both sides would be npos
        // and agree, so it is the prefix check above that demands a message.
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    }
}

TEST(HostProgram, LoadErrorsSayWhich) {
    // A module name without a slash is looked for in the current directory, which is why the last
    // message shows "./" before it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--module", KX_NO_EXPORTS_MODULE},
         std::string("kx-host: module ") + KX_NO_EXPORTS_MODULE + " lacks the export GetPluginFactory"},
        {{"--module", "/no/such/kx_module.so"}, "kx-host: cannot load module /no/such/kx_module.so"},
        {{"--module=no_such_module.so"}, "kx-host: cannot load module ./no_such_module.so"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(c.first, "");
        EXPECT_EQ(run.status, kHostExitError) << c.second;
        EXPECT_EQ(run.errors.rfind(c.second, 0), 0u) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
        // The failure belongs on the error stream alone.
        EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
    }
}

TEST(HostProgram, HelpVersionAndTheUsualSpellings) {
    // No module is named here: help and version answer and end with the clean status without one.
    const ProgramRun help = runProgram({"--help"}, "");
    EXPECT_EQ(help.status, kHostExitClean);
    EXPECT_NE(help.output.find("Usage: kx-host"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--nested-idle"), std::string::npos) << help.output;
    EXPECT_EQ(help.errors, "");
    const ProgramRun version = runProgram({"-V"}, "");
    EXPECT_EQ(version.status, kHostExitClean);
    EXPECT_EQ(version.output, "kx-host 1.0.0.14\n");
    // --opt=value, the short form and the long one load the same module.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"--module=" KX_PROBE_MODULE, "--tracks=3", "--idle-ms=1"},
                                               {"-m", KX_PROBE_MODULE, "--tracks", "3", "--idle-ms", "1"}}) {
        const ProgramRun run = runProgram(options, "dump tracks\nquit\n");
        EXPECT_EQ(run.status, kHostExitClean) << run.output << run.errors;
        EXPECT_NE(run.output.find("track 3 \"Audio 3\""), std::string::npos) << run.output;
        // The search includes the name, since a track number 4 may well exist as a MIDI track
        // after the three audio ones.
        EXPECT_EQ(run.output.find("track 4 \"Audio 4\""), std::string::npos) << "three audio tracks";
    }
}

TEST(HostProgram, TheDefaultModuleIsTheOneBesideTheProgram) {
    std::istringstream in("");
    std::ostringstream out;
    // The module path is built from the directory of the first argument. No error stream is
    // passed, and the message then arrives in out. The compared text stops before the file's
    // ending.
    runHostProgram({"/opt/tools/kx-host"}, in, out);
    EXPECT_EQ(out.str().rfind("kx-host: cannot load module /opt/tools/kx_extension", 0), 0u) << out.str();
}

} // namespace
} // namespace Quillet::testing_support::host_tests
