// Script parsing (every form, and the errors people make) and running
// scripts against a fake module: passing steps, failing expectations and
// what the failure says.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

#include "console/console_script.h"
#include "console/script_runner.h"
#include "console/script_steps.h"
#include "tests/console/link_fixture.h"

namespace Quillet::testing_support::console_tests {

using namespace Quillet::Console;

namespace {

// Feeds script text to the parser and compares the resulting steps field by field, writes steps
// back as text, and runs whole scripts through ScriptRunner over a link to the fake module. The
// parsing and formatting tests need no link. The running tests go through ScriptRun::run, which
// parses the text, pumps the module on a second thread, runs the steps on the test's own thread
// and joins the other before it returns the result. The recording test starts no such thread: it
// hands over one step at a time and watches what the link's action tap reports.
struct GoodLine {
    const char* line;
    StepKind kind;
    int control; // -1: not checked
    // The meaning depends on the kind: a duration for tap and wait, a marker or track number, or a
    // count. "tap fastforward" names no duration and expects the preset 100.
    int32_t number;
    // The colour in the track row: track 3 "Bass DI" 2 gives 3 in number and 2 here. The other
    // rows expect 0.
    int32_t number2;
    // The on or off of lamp, acks and hellos lines. For expect current-marker, true stands for
    // none, which keeps none apart from a number.
    bool flag;
    // Compared after the parser has taken off the outer quotes and resolved the escapes inside
    // them.
    const char* text;
    // Holds the milliseconds of "within" and of "for" alike. Rows with neither, the actions among
    // them, expect the default.
    uint32_t timeoutMs;
};

// Besides the argument values, the rows show that control names match regardless of case
// ("fastforward" gives control 4), that a number works in place of a name, and that leading blanks
// and a trailing comment are dropped.
TEST(ScriptParse, EveryFormReadsItsArguments) {
    const GoodLine lines[] = {
        {"press Record", StepKind::Press, 0, 0, 0, false, "", kDefaultExpectTimeoutMs},
        {"release 4", StepKind::Release, 4, 0, 0, false, "", kDefaultExpectTimeoutMs},
        {"tap fastforward", StepKind::Tap, 4, 100, 0, false, "", kDefaultExpectTimeoutMs},
        {"tap locatenextmarker 700", StepKind::Tap, 8, 700, 0, false, "", kDefaultExpectTimeoutMs},
        {"locate-marker 12", StepKind::LocateMarker, -1, 12, 0, false, "", kDefaultExpectTimeoutMs},
        {"locate-time \"00:01:00:00\"", StepKind::LocateTime, -1, 0, 0, false, "00:01:00:00", kDefaultExpectTimeoutMs},
        {"add-marker \"Verse \\\"2\\\"\"", StepKind::AddMarker, -1, 0, 0, false, "Verse \"2\"",
         kDefaultExpectTimeoutMs},
        {"track 3 \"Bass DI\" 2", StepKind::Track, -1, 3, 2, false, "Bass DI", kDefaultExpectTimeoutMs},
        {"meters on", StepKind::MetersOn, -1, 100, 0, false, "", kDefaultExpectTimeoutMs},
        {"meters on 50", StepKind::MetersOn, -1, 50, 0, false, "", kDefaultExpectTimeoutMs},
        {"meters off", StepKind::MetersOff, -1, 0, 0, false, "", kDefaultExpectTimeoutMs},
        {"hellos off", StepKind::Hellos, -1, 0, 0, false, "", kDefaultExpectTimeoutMs},
        {"acks on", StepKind::Acks, -1, 0, 0, true, "", kDefaultExpectTimeoutMs},
        {"wait 250", StepKind::Wait, -1, 250, 0, false, "", kDefaultExpectTimeoutMs},
        {"  expect linked within 5000  # first", StepKind::ExpectLinked, -1, 0, 0, false, "", 5000},
        {"expect lamp Stop on", StepKind::ExpectLamp, 2, 0, 0, true, "", kDefaultExpectTimeoutMs},
        {"expect lamp 12 off within 10", StepKind::ExpectLamp, 12, 0, 0, false, "", 10},
        {"expect frame \"PeerInfo 0 30\"", StepKind::ExpectFrame, -1, 0, 0, false, "PeerInfo 0 30",
         kDefaultExpectTimeoutMs},
        {"expect no frame HelloReply for 1500", StepKind::ExpectNoFrame, -1, 0, 0, false, "HelloReply", 1500},
        {"expect markers 0", StepKind::ExpectMarkers, -1, 0, 0, false, "", kDefaultExpectTimeoutMs},
        {"expect marker 3 \"Bridge\" within 100", StepKind::ExpectMarker, -1, 3, 0, false, "Bridge", 100},
        {"expect current-marker none", StepKind::ExpectCurrentMarker, -1, 0, 0, true, "", kDefaultExpectTimeoutMs},
        {"expect current-marker 2", StepKind::ExpectCurrentMarker, -1, 2, 0, false, "", kDefaultExpectTimeoutMs},
        {"expect channels 64", StepKind::ExpectChannels, -1, 64, 0, false, "", kDefaultExpectTimeoutMs},
    };
    for (const GoodLine& g : lines) {
        SCOPED_TRACE(g.line);
        ScriptStep step;
        // Starts as the opposite of the expected result, so the check below fails unless the
        // parser writes it.
        bool empty = true;
        std::string error;
        // The 7 is a line number chosen by the caller; the parser has to hand it on in step.line.
        // A row that does not parse ends the test, since its fields would mean nothing.
        ASSERT_TRUE(parseScriptLine(g.line, 7, &step, &empty, &error)) << error;
        EXPECT_FALSE(empty);
        EXPECT_EQ(step.kind, g.kind);
        EXPECT_EQ(step.line, 7);
        if (g.control >= 0) {
            EXPECT_EQ(static_cast<int>(step.control), g.control);
        }
        EXPECT_EQ(step.number, g.number);
        EXPECT_EQ(step.number2, g.number2);
        EXPECT_EQ(step.flag, g.flag);
        EXPECT_EQ(step.text, g.text);
        EXPECT_EQ(step.timeoutMs, g.timeoutMs);
    }
}

// Upper case, lower case and an 0x prefix are mixed on purpose: the nine tokens must give nine
// bytes, with 7d and 0x10 read as 0x7D and 0x10.
TEST(ScriptParse, SendTakesHexadecimalBytes) {
    ScriptStep step;
    bool empty = false;
    std::string error;
    ASSERT_TRUE(parseScriptLine("send F0 7d 0x10 52 26 00 00 00 F7", 1, &step, &empty, &error)) << error;
    EXPECT_EQ(step.bytes, (std::vector<uint8_t>{0xF0, 0x7D, 0x10, 0x52, 0x26, 0, 0, 0, 0xF7}));
}

TEST(ScriptParse, MistakesAreNamedWithTheirLine) {
    const struct {
        const char* line;
        // A fragment looked up with find, so the wording around it may change without breaking the
        // row.
        const char* message;
    } bad[] = {
        {"presss Record", "unknown step \"presss\""},
        {"press Bogus", "\"Bogus\" is not a control"},
        {"press 13", "\"13\" is not a control"},
        // A control has one name: the screen's old short labels are none.
        {"tap FFwd", "\"FFwd\" is not a control (0..12 or a name: Record Start Stop Cycle FastForward"},
        {"press", "missing <control>"},
        {"tap Record soon", "\"soon\" is not a number"},
        {"expect lamp Record maybe", "neither on nor off"},
        {"expect linked within", "expected \"within MS\""},
        {"expect linked after 5", "expected \"within MS\""},
        {"expect no frame X", "needs \"for MS\""},
        {"locate-time \"00:01", "no closing \""},
        {"send F0 XY", "\"XY\" is not a hexadecimal byte"},
        {"send", "missing <byte>..."},
        {"locate-marker 16385", "not a marker number 1..16384"},
        {"locate-marker 0", "markers count from 1, as kx-host numbers them"},
        {"expect current-marker nobody", "not a marker number 1..16384 nor none"},
        {"meters off now", "unexpected \"now\""},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.line);
        ScriptStep step;
        bool empty = false;
        std::string error;
        EXPECT_FALSE(parseScriptLine(b.line, 4, &step, &empty, &error));
        EXPECT_NE(error.find("line 4: "), std::string::npos) << error;
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

TEST(ScriptFormat, ActionsWriteTheLinesThatReadBackAsThemselves) {
    // Written in the formatter's own spelling, since the comparison is on text. Quotes stand only
    // where the words need them: 1:30 goes bare, while "0:01:00 000" has a blank and "# not a
    // comment" would otherwise be dropped as a comment.
    const char* const lines[] = {
        "press RecordLockOn",
        "release FastForward",
        "tap Start 250",
        "locate-marker 16384",
        "locate-time 1:30",
        "locate-time \"0:01:00 000\"",
        "add-marker \"Say \\\"hi\\\" \\\\ there\"",
        "add-marker \"# not a comment\"",
        "track 128 \"Lead Vox\" 7",
        "meters on 50",
        "meters off",
        "meter-reset",
        "hellos off",
        "acks on",
        "send F0 7D 10 52 26 00 00 00 F7",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ScriptStep step;
        bool empty = false;
        std::string error;
        ASSERT_TRUE(parseScriptLine(line, 1, &step, &empty, &error)) << error;
        EXPECT_EQ(formatScriptStep(step), line);
    }
    // formatScriptStep writes actions only and answers an expectation with an empty string;
    // formatStepLine, tested next, is the one that writes expectations.
    ScriptStep expectation;
    expectation.kind = StepKind::ExpectLinked;
    EXPECT_EQ(formatScriptStep(expectation), "");
}

// The recorder writes its expectations with formatStepLine: each reads back
// as the same step.
TEST(ScriptFormat, ExpectationsAreWrittenWithTheirTimeOut) {
    // The time-out is part of each line because formatStepLine writes it out. One-word frame texts
    // such as MarkerListStart stay unquoted, those with blanks are quoted.
    const char* const lines[] = {
        "expect linked within 10000",
        "expect frame \"LampOn 1 Start\" within 5000",
        "expect frame MarkerListStart within 5000",
        "expect no frame HelloReply for 300",
        "expect lamp Stop off within 2000",
        "expect markers 3 within 5000",
        "expect marker 2 \"Verse 2\" within 2000",
        "expect current-marker none within 5000",
        "expect current-marker 12 within 5000",
        "expect meters within 5000",
        "expect channels 8 within 2000",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ScriptStep step;
        bool empty = false;
        std::string error;
        ASSERT_TRUE(parseScriptLine(line, 1, &step, &empty, &error)) << error;
        EXPECT_EQ(formatStepLine(step), line);
    }
}

TEST(ScriptParse, AWholeScriptStopsAtItsFirstBadLine) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(parseScript("# start\n\nexpect linked\r\ntap 0\n", &steps, &error)) << error;
    // Fatal, because steps[1] is read next.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].line, 4);
    EXPECT_EQ(steps[1].source, "tap 0");

    // Emptied so that the count at the end covers the second script alone.
    steps.clear();
    // "wait" lacks its number. Parsing ends there, so "tap 1" yields no step, but the "tap 0" read
    // before the mistake stays in the vector.
    EXPECT_FALSE(parseScript("tap 0\nwait\ntap 1\n", &steps, &error));
    EXPECT_NE(error.find("line 2: "), std::string::npos) << error;
    EXPECT_EQ(steps.size(), 1u);
}

TEST(ScriptParse, HelpListsEveryForm) {
    // The help is searched for the forms as a user would type them, placeholders included; a form
    // reworded in the step table has to be reworded here too.
    const std::string help = scriptHelp();
    for (const char* form : {"press <control>", "expect no frame <TEXT> for MS", "track <N> <NAME> <COLOUR>",
                             "expect lamp <control> <on|off> [within MS]"})
        EXPECT_NE(help.find(form), std::string::npos) << form;
}

// ---- Running --------------------------------------------------------------------

// The fake module runs on a thread of its own while the script runs; its
// records are read once the script is over.
class ScriptRun : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        // Real time: the runner's time-outs run on the link's clock.
        makeLink([](LinkOptions& o) { o.clock = nullptr; });
        // Comes after makeLink, because the runner is given the link itself. Its report lines
        // collect in output for the tests to compare.
        runner = std::make_unique<ScriptRunner>(*link, [this](const std::string& l) { output.push_back(l); });
    }
    // Joins the module thread first: destroying a std::thread that is still joinable ends the
    // program. run() has normally joined it already, and then this call finds nothing to do.
    void TearDown() override {
        stopModule();
        runner.reset();
    }

    ScriptResult run(const std::string& script) {
        std::vector<ScriptStep> steps;
        std::string error;
        // A non-fatal check, as gtest's fatal ones cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(parseScript(script, &steps, &error)) << error;
        // stopModule leaves the flag true, so it has to be cleared before the thread starts;
        // otherwise the loop would end at once and the module would answer nothing.
        stop = false;
        moduleThread = std::thread([this] {
            while (!stop)
                module.pump(2);
        });
        // Started once the module has its thread, so there is someone to take the connection while
        // the runner blocks in its waits.
        link->start();
        const ScriptResult result = runner->run(steps);
        // Joined before the result goes back, so the tests can read keyPresses and the like
        // without racing the module thread.
        stopModule();
        return result;
    }

    // Can be called twice, by run() and again by TearDown: after the first join the thread is no
    // longer joinable. The loop looks at the flag between pumps, so the join waits for at most the
    // pump under way.
    void stopModule() {
        stop = true;
        if (moduleThread.joinable())
            moduleThread.join();
    }

    std::unique_ptr<ScriptRunner> runner;
    std::vector<std::string> output;
    // Atomic because the test thread writes it while the module thread reads it.
    std::atomic<bool> stop{false};
    std::thread moduleThread;
};

TEST_F(ScriptRun, PassingStepsReportWhatTheySaw) {
    // "linked" asks for more than a connection: the module has to answer a hello. The tests that
    // leave this off wait for "connected" instead.
    module.replyToHellos = true;
    module.lightOnPress = true;
    // The lamp expectation looks at the link's state and leaves the frame alone, so the frame
    // expectation after it still finds "LampOn 0 Record". The last line passes because Record is
    // control 0 and its frame does not match "LampOn 1".
    const ScriptResult result = run("expect linked within 2000\n"
                                    "print \"linked\"\n"
                                    "tap Record\n"
                                    "expect lamp Record on within 2000\n"
                                    "expect frame \"LampOn 0 Record\"\n"
                                    "expect no frame \"LampOn 1\" for 100\n");
    EXPECT_TRUE(result.passed) << result.message;
    // One output line for each of the six steps. Expectations report how long they took, which
    // varies and is not compared; an action reports its own line, and print gives just its text.
    ASSERT_EQ(output.size(), 6u);
    EXPECT_NE(output[0].find("line 1: expect linked within 2000: ok after "), std::string::npos) << output[0];
    EXPECT_EQ(output[1], "linked");
    EXPECT_EQ(output[2], "line 3: tap Record");
    EXPECT_NE(output[3].find("line 4: expect lamp Record on within 2000: ok after "), std::string::npos) << output[3];
    EXPECT_EQ(module.keyPresses, std::vector<int>{0});
}

TEST_F(ScriptRun, AFailedExpectationSaysLineWhatWasExpectedAndWhatIsThere) {
    // lightOnPress stays off, so the press of Stop brings no lamp frame and the lamp is still
    // unreported, rather than off, when the 150 ms are over.
    const ScriptResult result = run("expect connected within 2000\n"
                                    "tap Stop\n"
                                    "expect lamp Stop on within 150\n"
                                    "tap Start\n");
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failedLine, 3);
    EXPECT_NE(
        result.message.find("line 3: FAILED: expect lamp Stop on within 150 (waited 150 ms): the lamp is not reported"),
        std::string::npos)
        << result.message;
    // Stops before the port, which the test does not fix.
    EXPECT_NE(result.message.find("link: connected to 127.0.0.1:"), std::string::npos) << result.message;
    // The step after it never ran.
    EXPECT_EQ(module.keyPresses, std::vector<int>{2});
}

TEST_F(ScriptRun, FrameExpectationsConsumeTheFramesTheyMatch) {
    module.lightOnPress = true;
    // One press brings one LampOn frame. The first expectation uses it up, so the same line below
    // it has nothing left to match and times out.
    const ScriptResult result = run("expect connected within 2000\n"
                                    "tap Cycle\n"
                                    "expect frame \"LampOn 3\" within 2000\n"
                                    "expect frame \"LampOn 3\" within 200\n");
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failedLine, 4);
    EXPECT_NE(result.message.find("no such frame since the last action"), std::string::npos) << result.message;
    // A frame that was matched is still listed among the last ones received; being used up
    // concerns matching only.
    EXPECT_NE(result.message.find("last frames received:\n    LampOn 3 Cycle"), std::string::npos) << result.message;
}

TEST_F(ScriptRun, ANegativeExpectationFailsWhenTheFrameComes) {
    module.replyToHellos = true;
    // The reply that made the link "linked" came before the second step. The step fails on a
    // further reply, so a hello has to fall due within its 2500 ms.
    const ScriptResult result = run("expect linked within 2000\n"
                                    "expect no frame HelloReply for 2500\n");
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.failedLine, 2);
    EXPECT_NE(result.message.find("such a frame came in"), std::string::npos) << result.message;
}

TEST_F(ScriptRun, AnActionThatCannotBeSentFails) {
    // Done before run() starts the link, so no connection can come about. The tap then fails
    // instead of waiting for one.
    module.stopListening();
    const ScriptResult result = run("tap Record\n");
    EXPECT_FALSE(result.passed);
    EXPECT_NE(result.message.find("line 1: FAILED: tap Record: not connected"), std::string::npos) << result.message;
}

// Every action step, run on the link, reaches the recorder as the line that
// ran it (the link tells the recorder what it did); the steps that only
// steer the script are not recorded. A new action needs its line here.
class ScriptRecord : public LinkFixture {};

TEST_F(ScriptRecord, EveryActionIsRecordedAsTheLineThatRanIt) {
    struct Case {
        // Used twice: to check the table against stepRows(), and to check that the line really
        // parses as this kind.
        StepKind kind;
        const char* line;
        // False for the steps that run without the link's action tap reporting them.
        bool recorded;
    };
    const Case cases[] = {
        {StepKind::Press, "press Cycle", true},
        {StepKind::Release, "release Cycle", true},
        {StepKind::Tap, "tap Start 250", true},
        {StepKind::LocateMarker, "locate-marker 3", true},
        {StepKind::LocateTime, "locate-time \"0:01:00 000\"", true},
        {StepKind::AddMarker, "add-marker \"Verse 2\"", true},
        {StepKind::Track, "track 2 Bass 5", true},
        {StepKind::MetersOn, "meters on 50", true},
        {StepKind::MetersOff, "meters off", true},
        {StepKind::MeterReset, "meter-reset", true},
        {StepKind::Hellos, "hellos off", true},
        {StepKind::Acks, "acks off", true},
        {StepKind::Send, "send F0 7D 10 52 26 00 00 00 F7", true},
        {StepKind::Wait, "wait 0", false},
        {StepKind::Print, "print hello", false},
        {StepKind::Mark, "mark", false},
        {StepKind::Drop, "drop", false},
    };
    // Ties the table to the step catalogue in both directions. A row that has an act function must
    // be listed above, and one without, such as an expectation, must not be.
    for (const StepRow& row : stepRows()) {
        const bool listed =
            std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.kind == row.kind; });
        EXPECT_EQ(listed, row.act != nullptr) << row.pattern;
    }
    makeLink();
    ASSERT_TRUE(connect());
    std::vector<std::string> recorded;
    // The tap holds a reference to the local vector, while the link belongs to the fixture and
    // outlives it. That is why the tap is taken off again at the end.
    link->setActionTap([&](const ScriptStep& step) { recorded.push_back(formatScriptStep(step)); });
    ScriptRunner runner(*link, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptStep step;
        bool empty = false;
        std::string error;
        ASSERT_TRUE(parseScriptLine(c.line, 1, &step, &empty, &error)) << error;
        ASSERT_EQ(step.kind, c.kind);
        // Emptied for each step, so the comparison below sees what this step alone reported.
        recorded.clear();
        const ScriptResult result = runner.runStep(step);
        EXPECT_TRUE(result.passed) << result.message;
        // Compares the whole list, not just its first entry: "tap Start 250" must arrive as one
        // line, with no separate press or release beside it.
        EXPECT_EQ(recorded, c.recorded ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
    link->setActionTap({});
}

} // namespace
} // namespace Quillet::testing_support::console_tests
