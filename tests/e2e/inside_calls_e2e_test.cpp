// The product under a kx-host that acts from inside the module's own calls
// (--inside CALL=ACTION), every call with every action: inside a command,
// a locate, a rename, a colour change, an added marker or a commit, the host
// runs its idle loop again, terminates or releases the extension, closes or
// reopens the project or announces it again. In each the host survives with
// no sanitizer report, every key's command runs at most once per instance
// and in the order pressed, every edit the module applied is committed
// unless its project went, and the host quits with status 0 (nothing left
// registered or unreleased).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"

namespace Quillet::testing_support::e2e_tests {
namespace {

struct InsideCase {
    const char* call;   // as --inside names it
    const char* action; // as --inside names it
    int instances;      // --instances
    bool underWine;     // one of the cases the Wine run takes too
};

std::ostream& operator<<(std::ostream& out, const InsideCase& c) {
    return out << c.call << "=" << c.action << " x" << c.instances;
}

std::string caseName(const InsideCase& c) {
    std::string name =
        std::string(c.call) + "_" + c.action + (c.instances > 1 ? "_x" + std::to_string(c.instances) : "");
    for (char& ch : name)
        ch = ch == '-' ? '_' : ch;
    return name;
}

// Actions after which the extension runs on in the same project: every
// request lands, every key runs its command.
bool leavesAllInPlace(const std::string& action) { return action == "idle" || action == "reannounce-project"; }

const char* const kCalls[] = {"command", "locate", "rename", "colour", "add-marker", "commit"};
const char* const kActions[] = {"idle",          "terminate",      "release",
                                "close-project", "reopen-project", "reannounce-project"};

// The Wine run takes each action in another call, and two instances.
const std::vector<std::string> kWineCases{"command=idle",
                                          "command=terminate",
                                          "rename=terminate",
                                          "locate=release",
                                          "add-marker=close-project",
                                          "colour=reopen-project",
                                          "commit=reannounce-project",
                                          "command=idle x2"};

std::vector<InsideCase> allCases() {
    std::vector<InsideCase> cases;
    const auto add = [&](const char* call, const char* action, int instances) {
        const std::string key =
            std::string(call) + "=" + action + (instances > 1 ? " x" + std::to_string(instances) : "");
        cases.push_back(
            {call, action, instances, std::find(kWineCases.begin(), kWineCases.end(), key) != kWineCases.end()});
    };
    for (const char* call : kCalls)
        for (const char* action : kActions)
            add(call, action, 1);
    // Two extensions on the one connection service, each seeing every key.
    add("command", "idle", 2);
    add("rename", "terminate", 2);
    add("commit", "reopen-project", 2);
    return cases;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Whether commands (indices into kCommandKeys) split into at most `instances`
// sequences, each strictly in key order: each instance ran each key at most
// once and in order. Greedy: each command extends the chain with the
// largest last index below it.
bool fitsInstances(const std::vector<size_t>& commands, int instances) {
    std::vector<size_t> lasts;
    for (size_t index : commands) {
        auto best = lasts.end();
        for (auto it = lasts.begin(); it != lasts.end(); ++it)
            if (*it < index && (best == lasts.end() || *it > *best))
                best = it;
        if (best == lasts.end())
            lasts.push_back(index);
        else
            *best = index;
    }
    return lasts.size() <= static_cast<size_t>(instances);
}

class InsideCallsEndToEnd : public EndToEnd, public ::testing::WithParamInterface<InsideCase> {};

TEST_P(InsideCallsEndToEnd, TheHostSurvivesEveryKeyRunsAtMostOnceEditsAreCommittedAndNothingStays) {
    const InsideCase& c = GetParam();
    if (KX_E2E_WINE && !c.underWine)
        GTEST_SKIP() << "the Wine run takes a representative subset";
    const std::string rule = std::string(c.call) + "=" + c.action;
    ASSERT_NO_FATAL_FAILURE(startHost({"--inside", rule, "--instances", std::to_string(c.instances)}));
    TestConsole& console = linkedConsole();
    const size_t mark = host.lineCount();

    // A session that makes every kind of call: commands, a locate, track
    // names and colours (each committed), an added marker, more commands.
    // After the action the extension may be gone: what it sends is tried
    // anyway and may be refused.
    const auto tap = [&](size_t key) {
        console.link->tapKey(kCommandKeys[key].control, 20);
        keepGoing(40);
    };
    tap(0);
    console.link->locateToMarker(2);
    keepGoing(60);
    console.link->setTrack(0, "Inside 0", 2);
    keepGoing(60);
    console.link->addMarker("Inside mark");
    keepGoing(60);
    tap(1);
    tap(2);
    console.link->setTrack(1, "Inside 1", 3);
    keepGoing(60);
    tap(3);
    tap(4);
    tap(5);

    const std::string acted = "host: inside " + std::string(c.call) + ": " + c.action;
    ASSERT_NE(waitHostLine(acted, mark, kAnswerMs * 2), std::string::npos) << context();
    const auto allLanded = [&] {
        return host.count("host: command", mark) >= std::size(kCommandKeys) * static_cast<size_t>(c.instances) &&
               host.count("host: rename track 2 \"Inside 1\"", mark) >= static_cast<size_t>(c.instances) &&
               host.count("host: commit", mark) >= 3;
    };
    if (leavesAllInPlace(c.action)) {
        EXPECT_TRUE(waitFor(allLanded, kAnswerMs * 2)) << context();
    }
    keepGoing(400);

    // What the host printed up to now, before the shut-down closes the
    // project.
    std::vector<std::string> lines;
    for (size_t i = mark; i < host.lineCount(); ++i)
        lines.push_back(host.line(i));

    // Each key's command at most once per instance, in the order pressed.
    std::vector<size_t> commands;
    for (const std::string& line : lines) {
        if (!startsWith(line, "host: command"))
            continue;
        const auto key = std::find_if(std::begin(kCommandKeys), std::end(kCommandKeys),
                                      [&](const CommandKey& k) { return line == k.command; });
        ASSERT_NE(key, std::end(kCommandKeys)) << "a command no key asked for: " << line << "\n" << context();
        commands.push_back(static_cast<size_t>(key - std::begin(kCommandKeys)));
    }
    EXPECT_TRUE(fitsInstances(commands, c.instances)) << context();
    if (leavesAllInPlace(c.action)) {
        EXPECT_EQ(commands.size(), std::size(kCommandKeys) * static_cast<size_t>(c.instances)) << context();
    }

    // Every applied edit is committed, unless its project went first.
    bool uncommitted = false;
    std::string lastEdit;
    for (const std::string& line : lines) {
        if (startsWith(line, "host: rename ") || startsWith(line, "host: colour ") ||
            startsWith(line, "host: add marker ") || startsWith(line, "host: move marker ")) {
            uncommitted = true;
            lastEdit = line;
        } else if (line == "host: commit" ||
                   (startsWith(line, "host: inside ") && (line.find(": close-project") != std::string::npos ||
                                                          line.find(": reopen-project") != std::string::npos))) {
            uncommitted = false;
        }
    }
    EXPECT_FALSE(uncommitted) << "never committed: " << lastEdit << "\n" << context();

    // Each request lands at most once per instance.
    for (const char* request : {"host: rename track 1 \"Inside 0\"", "host: rename track 2 \"Inside 1\"",
                                "host: add marker \"Inside mark\""}) {
        EXPECT_LE(host.count(request, mark), static_cast<size_t>(c.instances)) << request << "\n" << context();
    }
    EXPECT_EQ(host.count(acted, mark), 1u) << context();

    // The shut-down: status 0, nothing left, no sanitizer report.
    EXPECT_EQ(quitHost(), 0) << context();
    EXPECT_EQ(host.find("host: left attached"), std::string::npos) << context();
    EXPECT_EQ(host.find("host: not released"), std::string::npos) << context();
    EXPECT_EQ(host.find("Sanitizer"), std::string::npos) << context();
    EXPECT_EQ(host.find("runtime error:"), std::string::npos) << context();
}

INSTANTIATE_TEST_SUITE_P(EveryCallAndAction, InsideCallsEndToEnd, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<InsideCase>& param) { return caseName(param.param); });

} // namespace
} // namespace Quillet::testing_support::e2e_tests
