// Running components: module files, refusals, the idle loop and the check
// that nothing stays registered after terminate.
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Drives a simulated host through its public calls and checks the effect lines, return codes and
// counts it leaves behind. Components reach the host in two ways, from a probe module file through
// loadModule or as a fake object handed over directly, and the fake records the calls it gets so
// that their order can be compared. A full life runs load or add, start, idle passes, shutdown,
// and the leftovers are read after shutdown because that is when forgotten registrations and
// references show. The hosts here are built from manualOptions, so time moves by idle passes and
// advance, and the timing tests can expect exact numbers.
bool anyLineStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test
    // that does not search the rest of the line.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST(HostModuleLoading, CreatesOnlyServiceClassesAndRunsThem) {
    SimulatedHost host(manualOptions());
    std::string error;
    ASSERT_TRUE(host.loadModule(KX_PROBE_MODULE_WITH_REFUSER, &error)) << error;
    EXPECT_EQ(host.runningComponents(), std::vector<std::string>{"Probe Service"});
    // A refusal is settled during loadModule, before start, and it does not fail the load: the
    // other class of the same module keeps running.
    EXPECT_EQ(host.refusedComponents(), std::vector<std::string>{"Probe Refuser"});
    EXPECT_TRUE(host.effects().contains("refused \"Probe Refuser\""));
    EXPECT_FALSE(anyLineStartsWith(host.effects().lines(), "host: cannot create"));

    host.start();
    EXPECT_TRUE(host.effects().contains("ready"));
    host.idleOnce();
    EXPECT_TRUE(host.effects().contains("command \"Transport\" \"Start\""));
    EXPECT_TRUE(host.transport().playing());
    // One handler, although the module offered two components: the refused one holds no
    // registration.
    EXPECT_EQ(host.registrations().idleHandlers, 1u);

    host.shutdown();
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(host.leftovers().empty()) << host.leftovers().front();
    EXPECT_EQ(host.liveObjects(), 0u);
}

TEST(HostModuleLoading, TheProbeRefusesAHostOfAnotherName) {
    HostOptions options = manualOptions();
    options.productName = "Torvik live";
    SimulatedHost host(options);
    std::string error;
    // Loading succeeds even though the module's service then refuses the host; a load error and a
    // refusal are separate results.
    ASSERT_TRUE(host.loadModule(KX_PROBE_MODULE, &error)) << error;
    EXPECT_TRUE(host.runningComponents().empty());
    EXPECT_TRUE(host.effects().contains("refused \"Probe Service\""));
    host.shutdown();
    EXPECT_TRUE(host.leftovers().empty());
}

TEST(HostModuleLoading, FailuresSayWhichAndLeaveNothingLoaded) {
    const std::string notAModule = std::string(KX_HOST_TEST_DIR) + "/not_a_module.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadModule opens it.
    std::ofstream(notAModule) << "this is text, not a module\n";
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases{
        {std::string(KX_HOST_TEST_DIR) + "/no_such_module.so", "cannot load module "},
        {notAModule, "cannot load module "},
        {KX_NO_EXPORTS_MODULE, "lacks the export GetPluginFactory"},
    };
    for (const Case& c : cases) {
        SimulatedHost host(manualOptions());
        std::string error;
        EXPECT_FALSE(host.loadModule(c.path, &error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
        // The message has to name the path as well as the reason, so that a failure among several
        // modules can be told apart.
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_TRUE(host.runningComponents().empty());
        // Shutdown must also work on a host that never loaded anything and was never started.
        host.shutdown();
        EXPECT_TRUE(host.leftovers().empty());
    }
}

TEST(HostComponents, AnObjectWithoutPluginBaseIsNotRun) {
    SimulatedHost host(manualOptions());
    CountingDependent notAPlugin;
    // CountingDependent does not count references, so the host's release is harmless.
    EXPECT_EQ(host.addComponent(&notAPlugin, "Stranger"), kNoInterface);
    EXPECT_TRUE(host.effects().contains("cannot create \"Stranger\""));
    EXPECT_TRUE(host.runningComponents().empty());
}

TEST(HostComponents, ARefusedComponentIsTerminatedAndReleased) {
    SimulatedHost host(manualOptions());
    FakeHandle fake(FakeSetup{.refuse = true});
    EXPECT_EQ(fake.runIn(host, "Shy"), kResultFalse);
    // The whole list is compared: a component that refuses in initialize still gets its terminate,
    // and no project call comes between.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"initialize", "terminate"}));
    EXPECT_EQ(host.refusedComponents(), std::vector<std::string>{"Shy"});
    host.shutdown();
    EXPECT_TRUE(host.leftovers().empty());
}

TEST(HostComponents, LifeCycleCallsComeInOrder) {
    SimulatedHost host(manualOptions());
    FakeHandle fake;
    ASSERT_EQ(fake.runIn(host), kResultOk);
    host.start();
    host.shutdown();
    EXPECT_EQ(fake->callsStartingWith("initialize").size(), 1u);
    const std::vector<std::string> expected{"initialize",         "projectOpened", "projectActivated",
                                            "projectDeactivated", "projectClosed", "terminate"};
    // Comparing the complete list makes an extra, repeated or swapped call fail, so a new life
    // cycle call in the host needs its place here.
    EXPECT_EQ(fake->calls, expected);
    EXPECT_TRUE(host.leftovers().empty());
}

TEST(HostComponents, LeftoversNameWhatATerminateForgot) {
    SimulatedHost host(manualOptions());
    FakeHandle fake(FakeSetup{.forgetIdle = true, .keepLocator = true});
    ASSERT_EQ(fake.runIn(host), kResultOk);
    host.start();
    host.shutdown();
    const auto& left = host.leftovers();
    EXPECT_TRUE(anyLineStartsWith(left, "left attached: idle handler ")) << left.size();
    EXPECT_TRUE(anyLineStartsWith(left, "not released: service locator (1 references)"));
    EXPECT_EQ(left.size(), 2u);
    // The handler was reported as left attached, yet the count is zero: the report outlives the
    // registration, which is gone once shutdown is over.
    EXPECT_EQ(host.registrations().total(), 0u);
    // The host lets go of the locator that the component kept.
    fake->locator()->release();
}

TEST(HostComponents, RegistrationsAnswerDuplicatesAndStrangers) {
    SimulatedHost host(manualOptions());
    // This fake is never run as a component, so the registrations counted at the end are the
    // test's own and must come back to zero.
    FakeComponent fake;
    auto idle = lookup<IIdleManager>(host);
    auto transport = lookup<ITransportManager>(host);
    auto notifier = lookup<IProjectNotifier>(host);
    EXPECT_EQ(idle->addIdleHandler(&fake), kResultOk);
    EXPECT_EQ(idle->addIdleHandler(&fake), kResultFalse);
    // Null is an invalid argument, unlike a duplicate or a stranger, which answer kResultFalse.
    EXPECT_EQ(idle->addIdleHandler(nullptr), kInvalidArgument);
    EXPECT_EQ(idle->removeIdleHandler(&fake), kResultOk);
    EXPECT_EQ(idle->removeIdleHandler(&fake), kResultFalse);
    EXPECT_EQ(transport->addTransportSlave(&fake), kResultOk);
    EXPECT_EQ(transport->addTransportSlave(&fake), kResultFalse);
    EXPECT_EQ(transport->removeTransportSlave(&fake), kResultOk);
    // The fake was added as a slave but never as a display, so here it is a stranger.
    EXPECT_EQ(transport->removeTransportDisplay(&fake), kResultFalse);
    EXPECT_EQ(notifier->removeProjectNotification(&fake), kResultFalse);
    EXPECT_EQ(host.registrations().total(), 0u);
}

// ---- The idle loop --------------------------------------------------------------

struct IdleFixture : ::testing::Test {
    SimulatedHost host{manualOptions()};
    FakeHandle fake;
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below can
        // rely on a running component.
        ASSERT_EQ(fake.runIn(host), kResultOk);
        host.start();
    }
};

TEST_F(IdleFixture, ManualClockMovesOnlyWhenTold) {
    auto idle = lookup<IIdleManager>(host);
    EXPECT_EQ(idle->currentTime(), 0);
    host.idleOnce();
    host.idleOnce();
    EXPECT_EQ(idle->currentTime(), 0);
    // Exactly two after two idleOnce calls, which also shows that start made no idle pass of its
    // own.
    EXPECT_EQ(fake->idleCalls, 2);
    EXPECT_EQ(fake->displayTicks, 2);
    host.advance(95); // ten passes: nine of 10 ms and one of 5 ms
    EXPECT_EQ(idle->currentTime(), 95);
    EXPECT_EQ(fake->idleCalls, 12);
    EXPECT_EQ(fake->displayTicks, 12);
}

TEST_F(IdleFixture, TimeReportsComeAtThePollIntervalWhileThePositionMoves) {
    const int64_t now = 0;
    fake->reportClock = &now;
    host.advance(500);
    EXPECT_TRUE(fake->timeReports.empty()) << "the transport is stopped";
    host.runCommand("Transport", "Start");
    EXPECT_EQ(fake->callsStartingWith("transportStateChanged"), std::vector<std::string>{"transportStateChanged 1"});
    std::vector<int64_t> at;
    for (int pass = 0; pass < 35; ++pass) {
        const size_t before = fake->timeReports.size();
        // One step of 10 ms is one pass, so host.now() afterwards is the time of the pass that
        // reported.
        host.advance(10);
        if (fake->timeReports.size() > before)
            at.push_back(host.now());
    }
    // 100 ms apart, the first on the first pass that moved.
    EXPECT_EQ(at, (std::vector<int64_t>{510, 610, 710, 810}));
    host.runCommand("Transport", "Stop");
    // Taken after the Stop command, so a report sent by the command itself would not count; the
    // 300 ms that follow span three poll intervals.
    const size_t stopped = fake->timeReports.size();
    host.advance(300);
    EXPECT_EQ(fake->timeReports.size(), stopped);
}

TEST_F(IdleFixture, ALocateTellsTheSlaves) {
    host.transport().locate(12.5);
    // No idle pass runs between the locate and this check, so the slaves must be told within the
    // call itself.
    EXPECT_EQ(fake->callsStartingWith("positionLocated"), std::vector<std::string>{"positionLocated 12.500"});
    EXPECT_EQ(fake->markerChecks, 1);
    host.runCommand("Transport", "Cycle");
    EXPECT_EQ(fake->callsStartingWith("cycleChanged"), std::vector<std::string>{"cycleChanged 1"});
}

TEST_F(IdleFixture, RunUntilStopsWhenDoneOrTimedOut) {
    EXPECT_TRUE(host.runUntil([&] { return fake->idleCalls >= 3; }, 2000));
    // Exactly three passes of 10 ms, which gives the 30 below: the condition is tested after each
    // pass and no further pass follows once it holds.
    EXPECT_EQ(fake->idleCalls, 3);
    EXPECT_EQ(host.now(), 30);
    EXPECT_FALSE(host.runUntil([] { return false; }, 30));
}

// A handler that removes another one during the pass: the removed one is
// not called any more in that pass.
class RemovingHandler : public IIdleHandler {
public:
    tresult queryInterface(const uint8_t*, void** object) override {
        *object = nullptr;
        return kNoInterface;
    }
    // The counts are constant because the handlers live on the test's stack; a release must not
    // delete them, and the test has to unregister them itself.
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    void onIdle() override {
        ++calls;
        // Without a victim the handler just counts its calls. With one, the removal is repeated on
        // every pass, and a repeat merely answers kResultFalse.
        if (victim)
            idle->removeIdleHandler(victim);
    }
    IIdleManager* idle = nullptr;
    IIdleHandler* victim = nullptr;
    int calls = 0;
};

TEST_F(IdleFixture, AHandlerRemovedDuringAPassIsNotCalled) {
    auto idle = lookup<IIdleManager>(host);
    RemovingHandler first;
    RemovingHandler second;
    first.idle = idle.get();
    first.victim = &second;
    // The order of adding matters: the remover has to run before its victim, or the victim would
    // already have been called in this pass.
    idle->addIdleHandler(&first);
    idle->addIdleHandler(&second);
    host.idleOnce();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
    // The host outlives this local object, so it must not keep a pointer to it; the second handler
    // was already removed during the pass.
    idle->removeIdleHandler(&first);
}

} // namespace
} // namespace Quillet::testing_support::host_tests
