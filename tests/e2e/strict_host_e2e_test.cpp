// The product under a strict kx-host, one option at a time: the idle loop
// run again from inside commands, release without terminate in either
// order, the project closed and reopened whatever is in flight, a clock
// that jumps. In each the console keeps its link, every key runs its host
// command exactly once, and the host quits cleanly (the fixture's TearDown:
// exit status 0, so nothing stayed attached or unreleased).
#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace Quillet::testing_support::e2e_tests {
namespace {

struct StrictCase {
    const char* name;
    std::vector<std::string> arguments;
    bool projectChurns; // project requests may meet a closed project
};

std::ostream& operator<<(std::ostream& out, const StrictCase& c) { return out << c.name; }

class StrictHostEndToEnd : public EndToEnd, public ::testing::WithParamInterface<StrictCase> {};

TEST_P(StrictHostEndToEnd, KeysRunOnceRequestsLandAtMostOnceAndTheHostQuitsCleanly) {
    ASSERT_NO_FATAL_FAILURE(startHost(GetParam().arguments));
    TestConsole& c = linkedConsole();
    const size_t mark = host.lineCount();
    const size_t frameMark = c.frames.size();

    // Keys in quick succession, with project requests among them.
    constexpr int kRounds = 3;
    std::vector<std::string> expected;
    for (int round = 0; round < kRounds; ++round) {
        for (const CommandKey& key : kCommandKeys) {
            ASSERT_TRUE(c.link->tapKey(key.control, 20)) << context();
            expected.push_back(key.command);
            keepGoing(30);
        }
        ASSERT_TRUE(c.link->addMarker("Take " + std::to_string(round)));
        ASSERT_TRUE(c.link->setTrack(round, "Strict " + std::to_string(round), 2));
    }
    ASSERT_TRUE(waitFor([&] { return host.count("host: command", mark) >= expected.size(); }, kAnswerMs * 2))
        << context();
    keepGoing(500);
    std::vector<std::string> commands;
    for (size_t i = mark; i < host.lineCount(); ++i) {
        if (host.line(i).rfind("host: command", 0) == 0)
            commands.push_back(host.line(i));
    }
    EXPECT_EQ(commands, expected) << context();

    // Requests land once at most; with the project open throughout, once.
    const size_t markers = host.count("host: add marker \"Take ", mark);
    const size_t renames = host.count("host: rename track", mark);
    EXPECT_LE(markers, static_cast<size_t>(kRounds)) << context();
    EXPECT_LE(renames, static_cast<size_t>(kRounds)) << context();
    if (!GetParam().projectChurns) {
        EXPECT_EQ(markers, static_cast<size_t>(kRounds)) << context();
        EXPECT_EQ(renames, static_cast<size_t>(kRounds)) << context();
    }

    // Each reopened project is reported in full: the churn went on during
    // the session and the console followed it.
    if (GetParam().projectChurns) {
        EXPECT_TRUE(waitFor([&] { return c.count("PeerInfo 0 30 0 0", frameMark) >= 2; }, kAnswerMs * 2)) << context();
    }

    // The link still works: the console is linked and its list complete.
    EXPECT_TRUE(
        waitFor([&] { return c.link->linkState() == Console::LinkState::Linked && c.link->state().markerListComplete; },
                kAnswerMs * 2))
        << context();
    EXPECT_EQ(c.link->connections(), 1u) << context();
}

INSTANTIATE_TEST_SUITE_P(
    Options, StrictHostEndToEnd,
    ::testing::Values(StrictCase{"NestedIdle", {"--nested-idle", "3"}, false},
                      StrictCase{"SkipTerminateLastFirst", {"--skip-terminate"}, false},
                      StrictCase{"SkipTerminateFirstFirst", {"--skip-terminate", "--release-order", "first"}, false},
                      StrictCase{"ReleaseFirstLoadedFirst", {"--release-order", "first"}, false},
                      StrictCase{"ReopenProject", {"--reopen-project", "400"}, true},
                      StrictCase{"JumpingClock", {"--jumping-clock"}, false}),
    [](const ::testing::TestParamInfo<StrictCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace Quillet::testing_support::e2e_tests
