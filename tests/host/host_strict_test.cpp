// The simulated host's strict options, each off by default: the idle loop
// run again from inside a command, release without terminate, the project
// closed and reopened on its own, a clock that jumps; and the effect log,
// which keeps only its recent lines.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Floods the log with unknown commands, each giving one effect line, to show that memory use stays
// bounded while nothing escapes the sink. The log may drop old lines but has to count them, so the
// kept and the dropped lines together make up the flood. That sum holds only because this host is
// never started and so logs no ready line.
TEST(HostEffectLog, AFloodOfEffectsKeepsOnlyTheRecentLinesAndTheSinkSeesThemAll) {
    SimulatedHost host(manualOptions());
    size_t printed = 0;
    host.effects().setSink([&](const std::string&) { ++printed; });
    auto commands = lookup<ICommandService>(host);
    // Fills the log more than three times over and ends off a multiple of the capacity, so the
    // checks don't depend on stopping just at a drop.
    const size_t flood = 3 * EffectLog::kDefaultCapacity + 17;
    for (size_t i = 0; i < flood; ++i)
        commands->executeCommand("Transport", i + 1 == flood ? "Last" : "Jump");
    EXPECT_EQ(printed, flood);
    EXPECT_LE(host.effects().lines().size(), EffectLog::kDefaultCapacity);
    // Old lines may be dropped in blocks, but at least half the capacity must remain.
    EXPECT_GE(host.effects().lines().size(), EffectLog::kDefaultCapacity / 2);
    EXPECT_EQ(host.effects().lines().size() + host.effects().dropped(), flood);
    EXPECT_EQ(host.effects().lines().back(), "host: unknown command \"Transport\" \"Last\"");
}

TEST(HostEffectLog, ASmallCapacityKeepsTheNewestAndLeftoversStayWhole) {
    HostOptions options = manualOptions();
    options.effectLogLines = 4;
    SimulatedHost host(options);
    // This component leaves its idle handler registered, which gives the shutdown one leftover to
    // note.
    auto* component = new FakeComponent(FakeSetup{.forgetIdle = true});
    ASSERT_EQ(host.addComponent(static_cast<IPluginBase*>(component), "forgetful"), kResultOk);
    auto commands = lookup<ICommandService>(host);
    for (int i = 0; i < 10; ++i)
        commands->executeCommand("Transport", ("Jump " + std::to_string(i)).c_str());
    // Ten lines went in, "Jump 0" to "Jump 9", and at most four may stay, the newest among them.
    EXPECT_LE(host.effects().lines().size(), 4u);
    EXPECT_EQ(host.effects().lines().back(), "host: unknown command \"Transport\" \"Jump 9\"");
    commands = {};
    host.shutdown();
    // Leftovers are kept apart from the effect log, so its limit of four lines can't push them
    // out.
    ASSERT_EQ(host.leftovers().size(), 1u);
    EXPECT_EQ(host.leftovers()[0].rfind("left attached: idle handler", 0), 0u) << host.leftovers()[0];
}

// A component whose idle call runs a host command, as a console key does.
struct NestingProbe {
    explicit NestingProbe(SimulatedHost& host) : component(new FakeComponent) {
        EXPECT_EQ(host.addComponent(static_cast<IPluginBase*>(component), "probe"), kResultOk);
        commands = lookup<ICommandService>(host);
        // The function keeps a pointer to this probe, so the probe must not be copied or moved and
        // has to outlive every idle pass.
        component->whileIdle = [this] {
            // Counts up on entry and down after the command. If the command runs the idle loop
            // again, this function is entered anew before the count goes down, so depth is the
            // number of idle calls on the stack.
            ++depth;
            deepest = std::max(deepest, depth);
            commands->executeCommand("Transport", "Stop");
            --depth;
        };
    }
    FakeComponent* component; // the host holds it
    FInterfacePtr<ICommandService> commands;
    int depth = 0;
    int deepest = 0;
};

struct NestingCase {
    int32_t depth;
    int deepest;   // idle calls on the stack at most
    size_t passes; // nested passes of one outer pass: 3 per level, 3^k at level k
};

class HostNestedIdle : public ::testing::TestWithParam<NestingCase> {};

TEST_P(HostNestedIdle, CommandsRunTheIdleLoopAgainUpToTheDepth) {
    HostOptions options = manualOptions();
    options.nestedIdleDepth = GetParam().depth;
    SimulatedHost host(options);
    NestingProbe probe(host);
    host.idleOnce();
    EXPECT_EQ(probe.deepest, GetParam().deepest);
    EXPECT_EQ(host.nestedIdlePasses(), GetParam().passes);
    // Back at zero, so each nested call has returned.
    EXPECT_EQ(probe.depth, 0);
    // The test lets go of its command service before the shutdown, then expects no leftovers.
    probe.commands = {};
    host.shutdown();
    EXPECT_TRUE(host.leftovers().empty());
}

// At depth 0 the command starts no passes. At depth 1 it starts 3. At depth 2 each of those 3 runs
// the command again and starts 3 more, so 3 + 9 = 12 passes, with the outer call and two nested
// ones on the stack.
INSTANTIATE_TEST_SUITE_P(Depths, HostNestedIdle,
                         ::testing::Values(NestingCase{0, 1, 0}, NestingCase{1, 2, 3}, NestingCase{2, 3, 3 + 9}));

TEST(HostShutdown, WithoutTerminateReleasesInEitherOrderAndNotesWhatStayed) {
    for (const bool inLoadOrder : {false, true}) {
        HostOptions options = manualOptions();
        options.skipTerminate = true;
        options.releaseInLoadOrder = inLoadOrder;
        SimulatedHost host(options);
        auto* first = new FakeComponent;
        auto* second = new FakeComponent;
        ASSERT_EQ(host.addComponent(static_cast<IPluginBase*>(first), "first"), kResultOk);
        ASSERT_EQ(host.addComponent(static_cast<IPluginBase*>(second), "second"), kResultOk);
        // A pointer to the list, not a copy, so that calls made during the shutdown are seen as
        // well.
        const std::vector<std::string>* firstCalls = &first->calls;
        // The test's own references keep both components alive after the host has released them.
        // Without them, reading the calls afterwards could touch a deleted object.
        first->addRef();
        second->addRef();
        host.start();
        host.shutdown();
        EXPECT_EQ(std::count(firstCalls->begin(), firstCalls->end(), "terminate"), 0);
        // Both registered their receivers and never took them back.
        EXPECT_FALSE(host.leftovers().empty());
        // Without terminate the components still hold the locator; a
        // component that never takes it back leaks it.
        for (FakeComponent* component : {first, second}) {
            if (component->locator() != nullptr)
                component->locator()->release();
        }
        // The release must return 0: the test held the last reference, so the host has given up
        // its own.
        EXPECT_EQ(first->release(), 0u);
        EXPECT_EQ(second->release(), 0u);
    }
}

TEST(HostProjectChurn, ClosesAndReopensTheProjectOnItsOwn) {
    HostOptions options = manualOptions();
    options.reopenProjectMs = 400;
    SimulatedHost host(options);
    auto* component = new FakeComponent;
    ASSERT_EQ(host.addComponent(static_cast<IPluginBase*>(component), "probe"), kResultOk);
    host.start();
    // One millisecond short of the 400 set above, so the project must still be open. The next 20
    // ms cross the limit and close it.
    host.advance(399);
    EXPECT_NE(host.project(), nullptr);
    host.advance(20);
    EXPECT_EQ(host.project(), nullptr);
    // At 519 ms in all the project is back: it stays closed for a while and not just within one
    // step.
    host.advance(100);
    ASSERT_NE(host.project(), nullptr);
    host.advance(2000);
    // The run ends with the project open, so there is one more opening than there are closings.
    // The first opening came from start().
    EXPECT_EQ(component->callsStartingWith("projectClosed").size(),
              component->callsStartingWith("projectOpened").size() - 1);
    EXPECT_GE(component->callsStartingWith("projectClosed").size(), 5u);
}

TEST(HostJumpingClock, ModulesSeeTheTimeJumpForwardsBySecondsAndBackByALittle) {
    HostOptions options = manualOptions();
    options.jumpingClock = true;
    SimulatedHost host(options);
    auto idle = lookup<IIdleManager>(host);
    int forwards = 0;
    int backwards = 0;
    // Read before the first step, so that a jump in that step is counted too.
    int64_t last = idle->currentTime();
    for (int i = 0; i < 400; ++i) {
        host.advance(10);
        const int64_t now = idle->currentTime();
        // The real step is 10 ms, so a gain of 2000 ms or more can only be a jump. Ten of them in
        // 400 steps make one for every 400 ms of the host's own time on average.
        forwards += now - last >= 2000 ? 1 : 0;
        // Any step in which the time goes down counts. At least 40 of 400 means one step in ten or
        // more.
        backwards += now < last ? 1 : 0;
        last = now;
    }
    EXPECT_EQ(forwards, 10);
    EXPECT_GE(backwards, 40);
    EXPECT_EQ(host.now(), 4000) << "the host's own clock does not jump";
    HostOptions plain = manualOptions();
    SimulatedHost steady(plain);
    steady.advance(50);
    // With the option off, modules see exactly the time the host was advanced by.
    EXPECT_EQ(lookup<IIdleManager>(steady)->currentTime(), 50);
}

} // namespace
} // namespace Quillet::testing_support::host_tests
