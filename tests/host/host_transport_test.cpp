// The transport and recording service: commands change their parameters
// and each changed parameter notifies its dependents exactly once.
#include <gtest/gtest.h>
#include <map>
#include "tests/host/host_test_support.h"

namespace Quillet::testing_support::host_tests {
namespace {

// Drives a simulated host by command name and by stepping its clock, then checks parameter values,
// update counts and the play position. SetUp attaches one counting dependent to the watched
// parameters and files their objects by name, which is how updates() and notified() find a count.
// The counts add up over a whole test, so a test that wants the effect of one action clears them
// just before it. TearDown detaches the dependent again while the host is still alive.
struct TransportFixture : ::testing::Test {
    SimulatedHost host{manualOptions()};
    CountingDependent dependent;
    std::map<std::string, FUnknown*> objects;

    // The host is started before its parameters are fetched and watched, so updates sent during
    // the start are not counted.
    void SetUp() override {
        host.start();
        for (const char* name : kTransportParameterNames)
            watch(name, host.transport().parameter(name));
        Recording& r = host.recording();
        for (HostParameter* p : {r.remaining(), r.take(), r.total(), r.locked()})
            watch(p->name(), p);
        // This one belongs to the mixer. It can be used with updates(), but not with value(),
        // which asks the transport alone.
        watch("allRecordEnable", host.mixer().allRecordEnable());
    }
    // The dependent is destroyed before the host, because it is declared after it. Detaching here
    // keeps the host from holding a pointer to a dead dependent while it shuts down.
    void TearDown() override {
        for (auto& entry : objects)
            host.dependents().detach(entry.second, &dependent);
    }
    // The FUnknown pointer is the key under which the dependent counts, so the map has to store
    // exactly the pointer that was attached.
    void watch(const std::string& name, HostParameter* p) {
        objects[name] = p->unknown();
        ASSERT_EQ(host.dependents().attach(p->unknown(), &dependent), kResultOk);
    }
    // The name must have been watched: at() throws for an unknown one instead of reporting zero
    // updates.
    int updates(const std::string& name) { return dependent.count(objects.at(name)); }
    int value(const std::string& name) { return host.transport().parameter(name)->intValue(); }
    // Names of the parameters that notified, with their counts.
    std::map<std::string, int> notified() {
        // Parameters without an update are left out, so an empty map means that nothing notified.
        std::map<std::string, int> result;
        for (auto& entry : objects)
            if (int n = dependent.count(entry.second))
                result[entry.first] = n;
        return result;
    }
};

TEST_F(TransportFixture, CommandsSwitchTheirParametersOnceEach) {
    struct Step {
        const char* category;
        const char* command;
        std::map<std::string, int> notified; // parameter -> updates
    };
    // From a stopped transport, one command after the other.
    const std::vector<Step> steps{
        {"Transport", "Start", {{"start", 1}, {"stop", 1}}},
        {"Transport", "Start", {}},
        {"Transport", "Record", {{"record", 1}, {"recordingTime", 0}}},
        {"Transport", "Lock Record", {{"recordLocked", 1}}},
        {"Transport", "Stop", {}},
        {"Transport", "Lock Record", {{"recordLocked", 1}}},
        {"Transport", "Stop", {{"record", 1}, {"start", 1}, {"stop", 1}}},
        {"Transport", "Cycle", {{"cycle", 1}}},
        {"Transport", "Fast Forward", {{"fastForward", 1}}},
        {"Transport", "Fast Rewind", {{"fastForward", 1}, {"fastRewind", 1}}},
        {"Transport", "Fast Rewind", {{"fastRewind", 1}}},
        {"Transport", "Forward", {{"forward", 1}}},
        {"Transport", "Rewind", {{"forward", 1}, {"rewind", 1}}},
        {"Transport", "Rewind", {{"rewind", 1}}},
        {"Edit", "Record Enable All Tracks", {{"allRecordEnable", 1}}},
        {"Mixer", "Meters: Reset", {}},
    };
    for (const Step& step : steps) {
        dependent.counts.clear();
        ASSERT_TRUE(host.runCommand(step.category, step.command)) << step.command;
        std::map<std::string, int> expected;
        for (const auto& e : step.notified)
            if (e.second)
                expected.insert(e);
        auto seen = notified();
        seen.erase("displayTime"); // the position may move with a command; checked elsewhere
        seen.erase("remainingRecordTime");
        seen.erase("recordingTime");
        seen.erase("recordingTimeTotal");
        EXPECT_EQ(seen, expected) << step.category << " " << step.command;
    }
    EXPECT_FALSE(host.runCommand("Transport", "record"));
    EXPECT_FALSE(host.runCommand("Edit", "Record"));
}

TEST_F(TransportFixture, RecordStartsPlaybackAndTheLockKeepsItGoing) {
    // The transport is stopped here, so this one command has to switch start on and stop off as
    // well.
    host.runCommand("Transport", "Record");
    EXPECT_EQ(value("record"), 1);
    EXPECT_EQ(value("start"), 1);
    EXPECT_EQ(value("stop"), 0);
    host.runCommand("Transport", "Lock Record");
    EXPECT_EQ(host.recording().locked()->intValue(), 1);
    // With the lock on, neither a second Record nor Stop may end the recording.
    host.runCommand("Transport", "Record");
    host.runCommand("Transport", "Stop");
    EXPECT_EQ(value("record"), 1) << "locked recording goes on";
    // The same command takes the lock off, and only then does Record switch recording off.
    host.runCommand("Transport", "Lock Record");
    host.runCommand("Transport", "Record");
    EXPECT_EQ(value("record"), 0);
    EXPECT_EQ(value("start"), 1) << "leaving record keeps playing";
}

TEST_F(TransportFixture, RecordingTextsChangeOncePerSecond) {
    host.runCommand("Transport", "Record");
    // Drops the updates caused by the Record command itself, so that only those from passing time
    // are counted.
    dependent.counts.clear();
    // 2.5 s of recording crosses two whole seconds, so each text changes twice. The take reads
    // 0:00:02, and the remaining time falls by the same two seconds from 4:00:00.
    host.advance(2500);
    EXPECT_EQ(updates("recordingTime"), 2);
    EXPECT_EQ(updates("recordingTimeTotal"), 2);
    EXPECT_EQ(updates("remainingRecordTime"), 2);
    EXPECT_EQ(displayText(host.recording().take()), "0:00:02");
    EXPECT_EQ(displayText(host.recording().remaining()), "3:59:58");
    // A new recording starts its take from zero while the total carries on: 2.5 s and 1 s make 3.5
    // s, shown as 0:00:03.
    host.runCommand("Transport", "Stop");
    host.runCommand("Transport", "Record");
    host.advance(1000);
    EXPECT_EQ(displayText(host.recording().take()), "0:00:01");
    EXPECT_EQ(displayText(host.recording().total()), "0:00:03");
    auto service = lookup<IRecordingService>(host);
    EXPECT_TRUE(service->isRecording());
}

TEST_F(TransportFixture, PlayAndWindsMoveThePosition) {
    struct Case {
        const char* command;
        double from;
        int64_t ms;
        double to;
    };
    // The rows show the speeds. Start moves one second per second, Forward and Rewind three, and
    // the fast winds ten, so 500 ms of Fast Forward goes from 10 to 15. Unbounded, the two edge
    // rows would reach -8 and 308.
    const std::vector<Case> cases{
        {"Start", 0.0, 1000, 1.0},
        {"Fast Forward", 10.0, 500, 15.0},
        {"Fast Rewind", 10.0, 500, 5.0},
        {"Fast Rewind", 2.0, 1000, 0.0},      // stops at zero
        {"Fast Forward", 298.0, 1000, 300.0}, // and at the end
        {"Forward", 10.0, 1000, 13.0},
        {"Rewind", 10.0, 1000, 7.0},
    };
    for (const Case& c : cases) {
        host.transport().locate(c.from);
        host.runCommand("Transport", c.command);
        host.advance(c.ms);
        EXPECT_NEAR(host.transport().position(), c.to, 1e-9) << c.command << " from " << c.from;
        // Ends the motion before the next case. Fast Rewind comes twice in a row, and the second
        // one would switch the wind off if it were still running.
        host.runCommand("Transport", "Stop");
    }
}

TEST_F(TransportFixture, CycleLoopsPlaybackButNotRecording) {
    host.transport().setCycleRange(10.0, 20.0);
    host.runCommand("Transport", "Cycle");
    host.transport().locate(19.5);
    host.runCommand("Transport", "Start");
    // One second from 19.5 gives 20.5, which is 0.5 past the cycle end and so lands 0.5 after its
    // start.
    host.advance(1000);
    EXPECT_NEAR(host.transport().position(), 10.5, 1e-9);
    host.runCommand("Transport", "Record");
    // The same second is played again with cycle still on, but recording runs straight through the
    // cycle end.
    host.transport().locate(19.5);
    host.advance(1000);
    EXPECT_NEAR(host.transport().position(), 20.5, 1e-9);
}

TEST_F(TransportFixture, RecordingPastTheEndLengthensTheProject) {
    FakeHandle fake;
    ASSERT_EQ(fake.runIn(host), kResultOk);
    host.openProject();
    host.transport().locate(299.5);
    host.runCommand("Transport", "Record");
    // The project is 300 s long, so the first half second reaches its end and the second half
    // lengthens it to 300.5.
    host.advance(1000);
    EXPECT_NEAR(host.transport().length(), 300.5, 1e-9);
    // The list must hold exactly one call, although the recording goes on past the old end for
    // many passes.
    EXPECT_EQ(fake->callsStartingWith("projectChanged"), std::vector<std::string>{"projectChanged 2"});
}

TEST_F(TransportFixture, LocatesGoToMarkersZeroAndTheEnd) {
    // Demo markers: 10, 30, 45, 60, 90, 120, 150, 180.
    struct Case {
        const char* command;
        double from;
        double to;
    };
    // The search leaves out the current position: from 30, which is a marker, the previous one is
    // 10. Before the first marker or after the last one the position stays where it is.
    const std::vector<Case> cases{
        {"Locate Previous Marker", 35.0, 30.0}, {"Locate Previous Marker", 30.0, 10.0},
        {"Locate Previous Marker", 5.0, 5.0},   {"Locate Next Marker", 35.0, 45.0},
        {"Locate Next Marker", 45.0, 60.0},     {"Locate Next Marker", 200.0, 200.0},
        {"Return to Zero", 77.0, 0.0},          {"Locate End", 77.0, 300.0},
    };
    for (const Case& c : cases) {
        host.transport().locate(c.from);
        ASSERT_TRUE(host.runCommand("Transport", c.command));
        EXPECT_DOUBLE_EQ(host.transport().position(), c.to) << c.command << " from " << c.from;
    }
}

TEST_F(TransportFixture, DisplayTimeCarriesTextAndFraction) {
    HostParameter* display = host.transport().parameter("displayTime");
    dependent.counts.clear();
    host.transport().locate(75.0);
    EXPECT_EQ(updates("displayTime"), 1);
    EXPECT_EQ(displayText(display), "0:01:15.000");
    // The float value is the position as a share of the length: 75 / 300.
    EXPECT_DOUBLE_EQ(display->floatValue(), 0.25);
    host.transport().locate(75.0);
    EXPECT_EQ(updates("displayTime"), 1) << "no change, no notification";

    // A new format rewrites the display text without any move. At 0.5 s a beat, 75 s is 150 beats,
    // 37 full bars and two beats, so bar 38, beat 3.
    ASSERT_TRUE(host.transport().setTimeFormat(kTimeFormatBarsBeats));
    EXPECT_EQ(updates("timeFormat"), 1);
    EXPECT_EQ(updates("displayTime"), 2);
    EXPECT_EQ(displayText(display), "38.3.000");
    EXPECT_EQ(displayText(host.transport().parameter("timeFormat")), "Bars and Beats");
    EXPECT_EQ(value("timeFormat"), kTimeFormatBarsBeats);
    // 5 is one past the last format. The refusal must not notify either.
    EXPECT_FALSE(host.transport().setTimeFormat(5));
    EXPECT_EQ(updates("timeFormat"), 1);

    // 400 lies beyond the 300 s project, and the fraction stops at 1 instead of reaching 1.33.
    host.transport().locate(400.0);
    EXPECT_DOUBLE_EQ(display->floatValue(), 1.0);
}

TEST_F(TransportFixture, ThePositionMovesAndNotifiesOncePerPassWhilePlaying) {
    host.runCommand("Transport", "Start");
    dependent.counts.clear();
    // A pass is 10 ms long, so 100 ms gives ten moves and one update for each.
    host.advance(100);
    EXPECT_EQ(updates("displayTime"), 10);
}

} // namespace
} // namespace Quillet::testing_support::host_tests
