// What kx-host tells its user: a command the host refuses says why on its
// effect line, --log-times stamps every effect line as the console's trace
// stamps its lines, and markers stay in position order, so an added or
// moved marker takes its place.
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include "host/host_commands.h"
#include "host/host_console.h"
#include "host/host_program.h"
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Puts a host into a wanted state before a test looks at what it tells its user: each line goes
// through the console and must be answered with a last line that begins with "ok". The empty check
// comes first because back() on an empty list is undefined. A failed ASSERT leaves only this
// helper, so a caller that must stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
void say(SimulatedHost& host, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const ConsoleReply reply = runConsoleLine(host, line);
        ASSERT_FALSE(reply.lines.empty()) << line;
        ASSERT_EQ(reply.lines.back().rfind("ok", 0), 0u) << line << ": " << reply.lines.back();
    }
}

TEST(HostRefusals, ARefusedCommandSaysWhyOnItsLineAndAnswersFalse) {
    // The rows show what the lock refuses: Stop even when nothing is recording, and Record only
    // while a recording runs. Record from a stopped transport still works under the lock.
    const struct {
        std::vector<std::string> before; // the host's own commands first
        const char* command;
        const char* line; // without "host: "
        tresult result;
    } cases[] = {
        {{}, "Stop", "command \"Transport\" \"Stop\"", kResultOk},
        {{"set recordLocked 1"}, "Stop", "command \"Transport\" \"Stop\" refused: recording is locked", kResultFalse},
        {{"set recordLocked 1"}, "Record", "command \"Transport\" \"Record\"", kResultOk},
        {{"run \"Transport\" \"Record\"", "set recordLocked 1"},
         "Record",
         "command \"Transport\" \"Record\" refused: recording is locked",
         kResultFalse},
        // With no marker to go to the position stays: done, not refused.
        {{"locate 0"}, "Locate Previous Marker", "command \"Transport\" \"Locate Previous Marker\"", kResultOk},
        {{"locate 250"}, "Locate Next Marker", "command \"Transport\" \"Locate Next Marker\"", kResultOk},
        {{"locate 20"}, "Locate Next Marker", "command \"Transport\" \"Locate Next Marker\"", kResultOk},
    };
    for (const auto& c : cases) {
        // A new host for each row keeps the lock, the recording and the position of one row from
        // deciding the result of the next.
        SimulatedHost host(manualOptions());
        host.start();
        ASSERT_NO_FATAL_FAILURE(say(host, c.before));
        auto commands = lookup<ICommandService>(host);
        EXPECT_EQ(commands->executeCommand("Transport", c.command), c.result) << c.line;
        // Only the last line is compared, because the setup commands and the start have already
        // put lines in the log. The reason has to stand on the command's own line, not on one
        // after it.
        EXPECT_EQ(host.effects().lines().back(), std::string("host: ") + c.line);
    }
    // The host's own command line says so too.
    SimulatedHost host(manualOptions());
    host.start();
    say(host, {"set recordLocked 1"});
    EXPECT_EQ(runConsoleLine(host, "run \"Transport\" \"Stop\"").lines,
              std::vector<std::string>{"error: refused: recording is locked"});
}

TEST(HostRefusals, TheReasonIsGivenExactlyWhenTheCommandDoesNotRun) {
    // Each state, then every command: a reason before the run if and only if
    // the run fails.
    const std::vector<std::vector<std::string>> states{
        {},           {"set recordLocked 1"}, {"run \"Transport\" \"Record\"", "set recordLocked 1"},
        {"locate 0"}, {"locate 400"},         {"project close"},
    };
    for (const auto& state : states) {
        for (const HostCommand& command : hostCommands()) {
            // Each pair of state and command gets its own host, since a command that runs may
            // change the state the next one would meet.
            SimulatedHost host(manualOptions());
            host.start();
            ASSERT_NO_FATAL_FAILURE(say(host, state));
            // The reason has to be asked for before the run. With the lock set and nothing
            // recording, Record is allowed, but once it has run the same question would be
            // answered with a refusal.
            const bool refused = hostCommandRefusal(command, host) != nullptr;
            EXPECT_EQ(command.run(host), !refused)
                << command.category << " " << command.name << " after " << (state.empty() ? "" : state.back());
        }
    }
}

// Runs the whole program in this process on string streams and returns what it wrote to its
// output. The caller's options follow the fixed arguments. A bad exit code is recorded with the
// error text, but the output is still returned. The input should end with "quit", as the caller's
// does.
std::string runProgram(const std::vector<std::string>& options, const std::string& input) {
    std::vector<std::string> args{"kx-host", "--module", KX_PROBE_MODULE, "--idle-ms", "1"};
    args.insert(args.end(), options.begin(), options.end());
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(runHostProgram(args, in, out, errors), kHostExitClean) << errors.str();
    return out.str();
}

TEST(HostLogTimes, EveryEffectLineGetsTheTraceStampOnlyWhenAsked) {
    const std::string input = "run \"Transport\" \"Start\"\nmarker add 3 \"X\"\nquit\n";
    // Seconds padded with spaces on the left, a point, exactly three digits, one space, then the
    // effect line.
    const std::regex stamped(R"(^ *[0-9]+\.[0-9]{3} host: .*)");
    for (const bool logTimes : {false, true}) {
        const std::string output =
            runProgram(logTimes ? std::vector<std::string>{"--log-times"} : std::vector<std::string>{}, input);
        std::istringstream lines(output);
        std::string line;
        size_t effects = 0;
        double last = 0;
        while (std::getline(lines, line)) {
            // Console replies share this output and carry no stamp, so only lines with the effect
            // prefix are checked.
            if (line.find("host: ") == std::string::npos)
                continue;
            ++effects;
            if (!logTimes) {
                // Without the option the prefix must start in the first column, so nothing may
                // stand before it.
                EXPECT_EQ(line.rfind("host: ", 0), 0u) << line;
                continue;
            }
            ASSERT_TRUE(std::regex_match(line, stamped)) << line;
            // As the console's trace: "%6u.%03u " before the text.
            EXPECT_GE(line.find(" host: "), 10u) << line;
            // stod skips the leading spaces and stops at the space after the digits, so "
            // 12.345 host: ready" gives 12.345. Equal stamps are allowed, as two effects can fall
            // in the same millisecond.
            const double seconds = std::stod(line);
            EXPECT_GE(seconds, last) << line;
            last = seconds;
        }
        EXPECT_GE(effects, 3u) << output; // ready, the command, shut down
        EXPECT_EQ(output.find("ok") != std::string::npos, true);
    }
    // Milliseconds are split into seconds and a rest: 12345 gives 12 and 345, with the seconds
    // padded to six columns. In the next check 7 gives 0 and 007, so the rest keeps its leading
    // zeros.
    EXPECT_EQ(traceStamp(12345), "    12.345 ");
    EXPECT_EQ(traceStamp(7), "     0.007 ");
}

struct MarkerFixture : ::testing::Test {
    SimulatedHost host{manualOptions()};
    void SetUp() override { host.start(); }
    // (number, position) in list order.
    std::vector<std::pair<int32_t, double>> order() {
        std::vector<std::pair<int32_t, double>> list;
        for (HostMarker* m : host.project()->markers())
            list.emplace_back(m->number(), m->state().position());
        return list;
    }
};

TEST_F(MarkerFixture, AnAddedMarkerTakesItsPlaceByPositionAndKeepsItsNumber) {
    // The demo: 1 Intro 10, 2 at 30, 3 at 45, ... 8 at 180.
    const struct {
        // The adds build on each other in one project. After 12.5 and 5.0 the list has ten
        // markers, so 300.0 lands at index 10. Then 10.0 goes behind 5.0 and the Intro, at index
        // 2.
        double seconds;
        size_t place; // index in the list afterwards
    } adds[] = {{12.5, 1}, {5.0, 0}, {300.0, 10}, {10.0, 2} /* after the Intro at the same position */};
    // The demo uses the numbers 1 to 8, so the first added marker gets 9. Numbers follow the order
    // of adding, not the place in the list.
    int32_t number = 9;
    for (const auto& a : adds) {
        EXPECT_EQ(host.project()->addMarker(a.seconds, u"New"), number);
        const auto list = order();
        // Stops before the index below could reach past the end of the list.
        ASSERT_GT(list.size(), a.place);
        EXPECT_EQ(list[a.place], std::make_pair(number, a.seconds)) << a.seconds;
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_LE(list[i - 1].second, list[i].second) << "sorted after adding at " << a.seconds;
        ++number;
    }
    const auto markers = runConsoleLine(host, "dump markers").lines;
    // Marker 10 was the second one added, at 5 s, yet it is dumped first: the dump follows
    // position too.
    EXPECT_EQ(markers[0], "marker 10 \"New\" 5.000");
    EXPECT_EQ(markers[1], "marker 1 \"Intro\" 10.000");
}

TEST_F(MarkerFixture, AModuleThatMovesAMarkerMovesItInTheList) {
    FakeHandle fake;
    ASSERT_EQ(fake.runIn(host), kResultOk);
    HostProject* project = host.project();
    auto edits = lookup<IEditService>(host);
    // The argument is the marker's number, not its index.
    HostMarker* intro = project->marker(1);
    IHostEditContext* context = project->contextFor(intro);
    ASSERT_EQ(intro->setElementPosition(context, 100.0, edits.get()), kResultOk);
    // Read before the commit: the new order has to show as soon as the position is set. With the
    // Intro gone from 10 s, marker 2 at 30 s is first, and four markers stand before the one now
    // at 100 s.
    const auto list = order();
    EXPECT_EQ(list[4], std::make_pair(1, 100.0)) << "between 90 and 120";
    EXPECT_EQ(list[0].first, 2);
    ASSERT_EQ(edits->commitEdits(project, 0), kResultOk);
}

} // namespace
} // namespace Quillet::testing_support::host_tests
