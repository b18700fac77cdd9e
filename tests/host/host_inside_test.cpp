// A host that acts inside the module's calls: the names of calls and actions,
// the rules read from "CALL=ACTION", each rule acting once, every action
// taken from inside a module's rename, and shut-down afterwards touching no
// component twice. And names that hold control characters, which stay on
// their effect line.
#include <gtest/gtest.h>
#include <sstream>
#include "host/host_options.h"
#include "host/host_program.h"
#include "host/inside_actions.h"
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Checks the rules that make the host act while a module is still inside one of its calls, from
// their text to their effect. A rule is parsed from text, kept in the host options, and taken from
// a plan when a call of its kind arrives; the action then runs before that call returns. The
// parameterised test runs each action this way through a fake component that renames a track, and
// a chooser function can pick actions in place of fixed rules. The last test covers how names are
// escaped in the effect lines that the other tests compare.
TEST(InsideRules, EveryNameReadsBackAndBadRulesSayWhy) {
    // Pairs each call name with each action name, so a name added to either table is tested
    // without a change here. Turning the rule back into text must give exactly what was parsed.
    for (const auto& call : hostCallNames()) {
        for (const auto& action : insideActionNames()) {
            InsideRule rule{};
            std::string why;
            const std::string text = std::string(call.name) + "=" + action.name;
            ASSERT_TRUE(parseInsideRule(text, &rule, &why)) << text << ": " << why;
            EXPECT_EQ(rule.call, call.value);
            EXPECT_EQ(rule.action, action.value);
            EXPECT_EQ(insideRuleText(rule), text);
        }
    }
    // The reasons are matched as parts of the message. Names are case-sensitive, and the text is
    // split at its first equals sign, so "rename=idle=idle" is a known call with the unknown
    // action "idle=idle".
    const struct {
        const char* text;
        const char* reason;
    } bad[] = {
        {"rename", "expected CALL=ACTION"},
        {"=idle", "no call \"\""},
        {"Rename=idle", "no call \"Rename\" (one of command, locate, rename, colour, add-marker, commit)"},
        {"rename=", "no action \"\""},
        {"rename=quit", "no action \"quit\" (one of idle, terminate, release, close-project, reopen-project, "
                        "reannounce-project)"},
        {"rename=idle=idle", "no action \"idle=idle\""},
    };
    for (const auto& b : bad) {
        InsideRule rule{};
        std::string why;
        EXPECT_FALSE(parseInsideRule(b.text, &rule, &why)) << b.text;
        EXPECT_NE(why.find(b.reason), std::string::npos) << b.text << ": " << why;
    }
}

TEST(InsideRules, EachRuleActsOnceInsideTheFirstCallOfItsKindInTheOrderGiven) {
    // The two rename rules stand on either side of the commit rule, to show that take() collects
    // matching rules across others and keeps their order.
    InsidePlan plan({{HostCall::Rename, InsideAction::Idle},
                     {HostCall::Commit, InsideAction::Terminate},
                     {HostCall::Rename, InsideAction::CloseProject}});
    // Asking for a call without a rule gives an empty list and uses up nothing.
    EXPECT_TRUE(plan.take(HostCall::Locate).empty());
    EXPECT_EQ(plan.take(HostCall::Rename), (std::vector<InsideAction>{InsideAction::Idle, InsideAction::CloseProject}));
    EXPECT_TRUE(plan.take(HostCall::Rename).empty()) << "a rule acts once";
    // Three rules less the two taken by the first rename leave the commit rule.
    EXPECT_EQ(plan.pending(), 1u);
    EXPECT_EQ(plan.take(HostCall::Commit), (std::vector<InsideAction>{InsideAction::Terminate}));
    EXPECT_EQ(plan.pending(), 0u);
}

TEST(InsideRules, TheProgramTakesRepeatedRulesAndRefusesBadOnesAsUsageErrors) {
    HostProgramOptions options;
    std::ostringstream out;
    std::ostringstream errors;
    // A result of -1 means that the options are good and the program should go on; other values
    // are the exit status to end with. In "--inside=commit=release" only the first equals sign
    // ends the option name, so the value keeps its own.
    ASSERT_EQ(parseHostProgramOptions({"kx-host", "--inside", "rename=idle", "--inside=commit=release", "--instances",
                                       "3", "--module", "m.so"},
                                      nullptr, &options, out, errors),
              -1)
        << errors.str();
    ASSERT_EQ(options.host.inside.size(), 2u);
    EXPECT_EQ(insideRuleText(options.host.inside[0]), "rename=idle");
    EXPECT_EQ(insideRuleText(options.host.inside[1]), "commit=release");
    EXPECT_EQ(options.host.extensionInstances, 3);

    HostProgramOptions defaults;
    // A second options object, so that nothing from the first parse can hide a wrong default.
    ASSERT_EQ(parseHostProgramOptions({"kx-host", "--module", "m.so"}, nullptr, &defaults, out, errors), -1);
    EXPECT_TRUE(defaults.host.inside.empty());
    EXPECT_EQ(defaults.host.extensionInstances, 1);

    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"kx-host", "--inside", "rename=bogus"}, "kx-host: --inside: no action \"bogus\""},
        {{"kx-host", "--inside", "open=idle"}, "kx-host: --inside: no call \"open\""},
        {{"kx-host", "--instances", "0"}, "kx-host: --instances takes 1..16, not 0"},
    };
    // Each case gets its own error stream, because the message has to stand at the very beginning
    // of the text.
    for (const auto& b : bad) {
        std::ostringstream err;
        HostProgramOptions o;
        EXPECT_EQ(parseHostProgramOptions(b.args, nullptr, &o, out, err), kHostExitUsage) << b.args[1];
        EXPECT_EQ(err.str().rfind(b.message, 0), 0u) << err.str();
    }
}

// A component named as the host's extension renames a track; the host acts
// inside that call.
struct InsideCase {
    // Used twice: to build the rule given to the host, and to name the action expected on the
    // effect line.
    InsideAction action;
    // What the component saw, checked after the call returned.
    std::function<void(SimulatedHost& host, FakeComponent& fake, IHostProject* before)> check;
};

class InsideRename : public ::testing::TestWithParam<InsideCase> {};

// The order of steps matters: the component joins, the host starts and announces its project, the
// rename sets off the action, and the check runs before anything else can change the state. Only
// then come the second rename and the shut-down, which must work from whatever state the action
// left.
TEST_P(InsideRename, TheActionRunsInsideTheCallOnceAndShutDownTouchesNothingTwice) {
    const InsideCase& c = GetParam();
    HostOptions options = manualOptions();
    options.extensionName = "Fake";
    options.inside = {{HostCall::Rename, c.action}};
    auto host = std::make_unique<SimulatedHost>(options);
    FakeHandle fake;
    ASSERT_EQ(fake.runIn(*host, "Fake"), kResultOk);
    host->start();
    IHostProject* project = fake->openProject;
    ASSERT_NE(project, nullptr);
    auto edits = lookup<IEditService>(*host);
    auto element = queryAs<IHostElement>(project);
    IHostElement* track = element->elements()->itemAt(0);
    // The component's own reference to the track, as a module keeps one
    // across a call.
    track->addRef();
    // Remembers how many lines start-up has printed, so that only the lines of this rename are
    // compared.
    const auto mark = host->effects().lines().size();
    EXPECT_EQ(track->setElementName(project->editContext(0), u"Take", edits.get()), kResultOk);
    const std::vector<std::string> after(host->effects().lines().begin() + static_cast<std::ptrdiff_t>(mark),
                                         host->effects().lines().end());
    // The rename's own line and the action's line come first; an action may print more after them,
    // so the size is a lower limit. The assertion also guards the two index reads below.
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], "host: rename track 1 \"Take\"");
    EXPECT_EQ(after[1], std::string("host: inside rename: ") + insideActionName(c.action));
    // The old project pointer goes along for comparing addresses only, since the action may have
    // closed that project.
    c.check(*host, *fake.get(), project);

    // A later rename of the kind gets no action.
    if (HostProject* open = host->project()) {
        HostTrack* other = open->track(2);
        other->setElementName(open->editContext(0), u"Again", edits.get());
    }
    EXPECT_EQ(host->effects().count(std::string("inside rename: ") + insideActionName(c.action)), 1u);
    // The test gives up its own references before shut-down, so that they cannot be what
    // leftovers() reports.
    track->release();
    edits = FInterfacePtr<IEditService>();
    element = FInterfacePtr<IHostElement>();
    host->shutdown();
    EXPECT_EQ(fake->callsStartingWith("terminate").size(), 1u) << "terminated once, in the call or at shut-down";
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(host->leftovers().empty()) << host->leftovers().front();
}

void expectIdleRan(SimulatedHost&, FakeComponent& fake, IHostProject*) { EXPECT_EQ(fake.idleCalls, 1); }
// Terminating removes everything the component had registered but keeps it in the list of running
// components, which is what sets this action apart from release.
void expectTerminated(SimulatedHost& host, FakeComponent& fake, IHostProject*) {
    EXPECT_EQ(fake.callsStartingWith("terminate").size(), 1u);
    EXPECT_EQ(host.registrations().total(), 0u);
    EXPECT_EQ(host.runningComponents().size(), 1u) << "terminated, not released";
}
void expectReleased(SimulatedHost& host, FakeComponent& fake, IHostProject*) {
    EXPECT_EQ(fake.callsStartingWith("terminate").size(), 1u) << "terminated first, as at shut-down";
    EXPECT_TRUE(host.runningComponents().empty());
}
void expectClosed(SimulatedHost& host, FakeComponent& fake, IHostProject*) {
    EXPECT_EQ(host.project(), nullptr);
    EXPECT_EQ(fake.openProject, nullptr);
}
// Start-up accounts for the first opening and the action for one closing and the second opening.
// The component must now hold the project that the host holds.
void expectReopened(SimulatedHost& host, FakeComponent& fake, IHostProject*) {
    ASSERT_NE(host.project(), nullptr);
    EXPECT_EQ(fake.openProject, host.project());
    EXPECT_EQ(fake.callsStartingWith("projectClosed").size(), 1u);
    EXPECT_EQ(fake.callsStartingWith("projectOpened").size(), 2u);
}
// The project stays the same object and is never closed; the component just hears of its opening
// and activation a second time, after the first time at start-up.
void expectReannounced(SimulatedHost& host, FakeComponent& fake, IHostProject* before) {
    EXPECT_EQ(host.project(), before);
    EXPECT_TRUE(fake.callsStartingWith("projectClosed").empty());
    EXPECT_EQ(fake.callsStartingWith("projectOpened").size(), 2u);
    EXPECT_EQ(fake.callsStartingWith("projectActivated").size(), 2u);
}

// Pairs each action with the state it must leave behind. The list is written by hand, so a new
// action needs its own row here.
INSTANTIATE_TEST_SUITE_P(EveryAction, InsideRename,
                         ::testing::Values(InsideCase{InsideAction::Idle, expectIdleRan},
                                           InsideCase{InsideAction::Terminate, expectTerminated},
                                           InsideCase{InsideAction::Release, expectReleased},
                                           InsideCase{InsideAction::CloseProject, expectClosed},
                                           InsideCase{InsideAction::ReopenProject, expectReopened},
                                           InsideCase{InsideAction::ReannounceProject, expectReannounced}),
                         [](const ::testing::TestParamInfo<InsideCase>& p) {
                             std::string name = insideActionName(p.param.action);
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "close-project" becomes "close_project".
                             for (char& ch : name)
                                 ch = ch == '-' ? '_' : ch;
                             return name;
                         });

TEST(InsideChooser, AProgramChoosesTheActionsPerCallAndSeesTheDepth) {
    HostOptions options = manualOptions();
    options.extensionName = "Fake";
    SimulatedHost host(options);
    FakeHandle fake;
    ASSERT_EQ(fake.runIn(host, "Fake"), kResultOk);
    host.start();
    std::vector<std::string> seen;
    // The chooser is asked at each call, here with depth 0 for calls that are not nested in
    // another. An empty list means that the host does nothing extra, as for the command below.
    host.setInsideChooser([&](HostCall call, int32_t depth) {
        seen.push_back(std::string(hostCallName(call)) + "@" + std::to_string(depth));
        return call == HostCall::Locate ? std::vector<InsideAction>{InsideAction::ReannounceProject}
                                        : std::vector<InsideAction>{};
    });
    auto position = lookup<IPositionService>(host);
    auto commands = lookup<ICommandService>(host);
    EXPECT_EQ(position->locateToTime(12.0), kResultOk);
    EXPECT_EQ(commands->executeCommand("Transport", "Start"), kResultOk);
    EXPECT_EQ(seen, (std::vector<std::string>{"locate@0", "command@0"}));
    EXPECT_TRUE(host.effects().contains("inside locate: reannounce-project"));
    // The depth must be back at zero once the calls have returned.
    EXPECT_EQ(host.insideDepth(), 0);
}

// Names as a module may set them: each effect line stays one line, and its
// quoted text reads back unambiguously.
TEST(EffectLines, ControlCharactersQuotesAndBackslashesInNamesAreEscaped) {
    // Newline, return and tab have short escapes, and other control characters become \x with two
    // hex digits, such as \x07. Letters beyond ASCII pass through as UTF-8. Some literals are
    // split in two because a hex escape takes in all hex digits that follow: without the split,
    // the "de" of "del" would become part of \x07.
    const struct {
        std::u16string name;
        const char* line;
    } cases[] = {
        {u"Vox\nhost: commit", "host: rename track 1 \"Vox\\nhost: commit\""},
        {u"a\rb\tc", "host: rename track 1 \"a\\rb\\tc\""},
        {u"bell\x07"
         u"del\x7F",
         "host: rename track 1 \"bell\\x07del\\x7F\""},
        {u"say \"hi\"", "host: rename track 1 \"say \\\"hi\\\"\""},
        {u"back\\slash", "host: rename track 1 \"back\\\\slash\""},
        {u"Gr\u00FC\u00DFe", "host: rename track 1 \"Gr\xC3\xBC\xC3\x9F"
                             "e\""},
    };
    for (const auto& c : cases) {
        SimulatedHost host(manualOptions());
        std::vector<std::string> printed;
        // Set before start(), so the first printed line is the ready line and the second is the
        // rename.
        host.effects().setSink([&](const std::string& line) { printed.push_back(line); });
        FakeHandle fake;
        ASSERT_EQ(fake.runIn(host), kResultOk);
        host.start();
        IHostProject* project = fake->openProject;
        auto edits = lookup<IEditService>(host);
        IHostElement* track = queryAs<IHostElement>(project)->elements()->itemAt(0);
        ASSERT_EQ(track->setElementName(project->editContext(0), c.name.c_str(), edits.get()), kResultOk);
        ASSERT_EQ(printed.size(), 2u);
        EXPECT_EQ(printed[1], c.line);
        EXPECT_EQ(printed[1].find_first_of("\n\r"), std::string::npos);
        // Cuts off the six characters of "host: ", as contains() is given the text without that
        // prefix.
        EXPECT_TRUE(host.effects().contains(printed[1].substr(6)));
    }
    // The length is passed because the zero byte would otherwise end the string after "a".
    EXPECT_EQ(escapeControls(std::string("a\0b", 3)), "a\\x00b");
}

} // namespace
} // namespace Quillet::testing_support::host_tests
