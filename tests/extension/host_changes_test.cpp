// Host changes that reach the console: lamps, recording texts, the time
// display and its rate limit, and the full report of a new connection.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>

#include "host/host_parameter.h"
#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

// One change made at the host and the lamp frame it must bring. The frame is matched by message
// name and control number together, because several lamps share the same message.
struct LampCase {
    const char* what;
    std::function<void(SimulatedHost&)> change;
    const char* message;
    int control;
};

std::ostream& operator<<(std::ostream& out, const LampCase& c) { return out << c.what; }

class LampsFollowHost : public ExtensionTest, public ::testing::WithParamInterface<LampCase> {};

TEST_P(LampsFollowHost, ChangeLightsOrDimsTheLamp) {
    startHost();
    linkConsole();
    GetParam().change(*host);
    settle();
    // Exactly one frame, not at least one. An idle host's full report holds LampOff 3 as well, so
    // the cycle off case can count one only if linkConsole() leaves no frames of that report among
    // the received ones.
    EXPECT_EQ(countOf(GetParam().message, GetParam().control), 1u) << describeReceived();
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, LampsFollowHost,
    ::testing::Values(
        LampCase{"recording starts", [](SimulatedHost& h) { h.transport().record(); }, "LampOn", 0},
        LampCase{"play starts", [](SimulatedHost& h) { h.transport().start(); }, "LampOn", 1},
        LampCase{"stop goes off when playing", [](SimulatedHost& h) { h.transport().start(); }, "LampOff", 2},
        LampCase{"cycle on", [](SimulatedHost& h) { h.transport().cycle(); }, "LampOn", 3},
        LampCase{"cycle off",
                 [](SimulatedHost& h) {
                     // cycle() toggles: the first call turns it on, the second off again. Only
                     // LampOff 3 is counted, so a LampOn 3 from the first call has no effect on
                     // the result.
                     h.transport().cycle();
                     h.transport().cycle();
                 },
                 "LampOff", 3},
        LampCase{"fast forward on", [](SimulatedHost& h) { h.transport().fastForward(); }, "LampOn", 4},
        LampCase{"fast rewind on", [](SimulatedHost& h) { h.transport().fastRewind(); }, "LampOn", 5},
        LampCase{"all record enable on", [](SimulatedHost& h) { h.mixer().allRecordEnable()->setSwitch(true); },
                 "LampOn", 6},
        LampCase{"record lock on", [](SimulatedHost& h) { h.recording().setLocked(true); }, "LampOn", 11}));

class HostChanges : public ExtensionTest {};

TEST_F(HostChanges, WindsStoppingAskForTheTimeTextAndForwardStartingSendsNothing) {
    startHost();
    linkConsole();
    host->transport().forward();
    settle();
    EXPECT_EQ(countOf("TimeDisplay"), 0u) << describeReceived();
    host->transport().forward();
    settle();
    // forward() toggles, so the second call ends the wind. Nothing was cleared since the check for
    // zero, so this one frame came from the stop.
    EXPECT_EQ(countOf("TimeDisplay"), 1u) << describeReceived();
    // Without this the TimeDisplay of the forward stop would still count, and the rewind check
    // below would see two.
    clearReceived();
    host->transport().fastRewind();
    host->transport().fastRewind();
    settle();
    EXPECT_EQ(countOf("LampOff", 5), 1u);
    EXPECT_EQ(countOf("TimeDisplay"), 1u) << describeReceived();
}

TEST_F(HostChanges, RecordingTextsCarryTheParametersDisplayText) {
    startHost();
    linkConsole();
    // The text is given apart from the numbers, as with 7 and 3:59:55 below, so a frame with the
    // right text cannot have been made from the number.
    host->recording().take()->set(5, 5.0, u"0:00:05");
    host->recording().remaining()->set(7, 7.0, u"3:59:55");
    host->recording().total()->set(9, 9.0, u"0:01:09");
    settle();
    const auto text = [](const ReceivedFrame& f) { return std::string(f.payload.begin() + 1, f.payload.end()); };
    ASSERT_EQ(countOf("RecordingTime"), 1u);
    EXPECT_EQ(text(framesOf("RecordingTime")[0]), "0:00:05");
    ASSERT_EQ(countOf("RemainingRecordTime"), 1u);
    EXPECT_EQ(text(framesOf("RemainingRecordTime")[0]), "3:59:55");
    ASSERT_EQ(countOf("RecordingTimeTotal"), 1u);
    EXPECT_EQ(text(framesOf("RecordingTimeTotal")[0]), "0:01:09");
}

TEST_F(HostChanges, TimeTextRequestsAreRateLimitedUnlessTheValueIsAtAnEnd) {
    startHost();
    linkConsole();
    HostParameter* displayTime = host->transport().parameter("displayTime");
    ASSERT_NE(displayTime, nullptr);
    // Sets the display time and returns whether that change asked for a time text at once. The
    // flag must be down beforehand, or an older request would pass for this one. The integer value
    // goes up by one each time, so the parameter takes a new value even where the normalized one
    // repeats, as 0.25 does below.
    const auto change = [&](double value) {
        pump(); // an idle pass that moves no time sends what is pending
        EXPECT_FALSE(extension->view().timeTextPending);
        displayTime->set(displayTime->intValue() + 1, value, u"x");
        return extension->view().timeTextPending;
    };
    EXPECT_TRUE(change(1.0)); // at an end: always, and the request time is now
    advance(5);
    EXPECT_FALSE(change(0.5)); // 5 ms later, inside the 20 ms interval
    EXPECT_TRUE(change(0.0));
    advance(20);
    EXPECT_TRUE(change(0.5)); // a whole interval later

    // The interval comes as two 7-bit values, the high one first: 0x00 * 128 + 0x64 = 100.
    sendAndSettle(rawFrame(0x05, 0x44, 0x11, {0x00, 0x64})); // TimeDisplayInterval 100 ms
    EXPECT_EQ(extension->view().timeTextInterval, 100);
    EXPECT_TRUE(change(1.0));
    advance(50);
    // 50 ms would have been enough for the interval of 20, so the new one is in force.
    EXPECT_FALSE(change(0.25));
    advance(50);
    // 50 + 50 = 100 ms since the request at 1.0, and reaching the interval exactly is enough. The
    // change refused halfway did not start the interval again, or only 50 ms would count here.
    EXPECT_TRUE(change(0.25));
}

// A change held back by the rate limit is reported once the interval has
// passed, even when nothing changes after it: the console's time must not
// stay behind after a locate made just after another report.
TEST_F(HostChanges, AChangeHeldBackByTheRateLimitIsReportedOnceTheIntervalHasPassed) {
    startHost();
    linkConsole();
    HostParameter* displayTime = host->transport().parameter("displayTime");
    ASSERT_NE(displayTime, nullptr);
    struct Step {
        int64_t after; // ms of idle time before the check
        bool reported; // a TimeDisplay of the held-back text by then
    };
    for (const int32_t interval : {20, 100}) {
        SCOPED_TRACE(interval);
        sendAndSettle(
            rawFrame(0x05, 0x44, 0x11, {static_cast<uint8_t>(interval / 128), static_cast<uint8_t>(interval % 128)}));
        displayTime->set(displayTime->intValue() + 1, 1.0, u"0:09:59.000"); // at an end: reported at once
        settle();
        // The held-back change comes 1 ms after the report, so it falls inside both intervals.
        // Clearing here keeps the 0:09:59.000 frame out of the final count.
        advance(1);
        clearReceived();
        displayTime->set(displayTime->intValue() + 1, 0.5, u"0:00:45.000"); // inside the interval
        EXPECT_FALSE(extension->view().timeTextPending);
        // The after values count from the held-back change, which came 1 ms later than the report.
        // At the third step of the 20 ms round, 21 ms have passed since the report.
        const Step steps[] = {{0, false}, {interval / 2, false}, {interval, true}, {interval * 3, true}};
        int64_t moved = 1;
        for (const Step& step : steps) {
            // moved - 1 is the idle time already spent in this loop, so each step advances only by
            // the difference. For an interval of 20 the calls are 0, 10, 10 and 40 ms, reaching 0,
            // 10, 20 and 60.
            advance(step.after - (moved - 1));
            moved = step.after + 1;
            settle(); // idle passes that move no time, and every frame they sent arrived
            const std::vector<ReceivedFrame> time = framesOf("TimeDisplay");
            const bool seen = std::any_of(time.begin(), time.end(), [](const ReceivedFrame& f) {
                return std::string(f.payload.begin() + 1, f.payload.begin() + 12) == "0:00:45.000";
            });
            EXPECT_EQ(seen, step.reported) << "after " << step.after << " ms";
        }
        // Reported once, not again on every later pass.
        EXPECT_EQ(countOf("TimeDisplay"), 1u);
        clearReceived();
    }
}

TEST_F(HostChanges, TimeDisplayCarriesTextAndThousandths) {
    startHost();
    linkConsole();
    host->transport().parameter("displayTime")->set(1, 0.25, u"0:01:15.000");
    // 0.25 is at neither end, so the rate limit could hold this change back; the test asks for the
    // report itself.
    extension->scheduleTimeReport();
    settle();
    const std::vector<ReceivedFrame> time = framesOf("TimeDisplay");
    ASSERT_FALSE(time.empty());
    const std::vector<uint8_t>& p = time.back().payload;
    // One leading byte, 11 characters of text and two 7-bit number bytes. The size is checked
    // first because the lines below index up to p[13].
    ASSERT_EQ(p.size(), 1u + 11u + 2u);
    EXPECT_EQ(std::string(p.begin() + 1, p.begin() + 12), "0:01:15.000");
    // 0.25 in thousandths is 250, which travels as 1 and 122: 1 * 128 + 122.
    EXPECT_EQ(p[12] * 128 + p[13], 250);
}

TEST_F(HostChanges, ANewConnectionGetsTheFullReportAfterItsHello) {
    startHost();
    linkConsole();
    // The first console falls silent and is dropped.
    advance(KX_Qel::kWatchdogMs);
    ASSERT_FALSE(extension->watchdog().connected);
    ASSERT_TRUE(console.waitPeerClosed(pump));
    console.close();
    LoopbackClient second;
    ASSERT_TRUE(second.connect(port));
    // Connected but not linked: nothing is sent before the console says
    // hello.
    EXPECT_TRUE(testing_support::pumpUntil(pump, [&] { return extension->view().reportAllPending; }));
    for (int i = 0; i < 50; ++i)
        pump();
    second.drain();
    EXPECT_TRUE(second.received().empty());
    ASSERT_TRUE(second.sendAll(helloFrame(), pump));
    // A marker check ends the transfer of the marker list, so its frame shows that the list before
    // it is complete. The whole buffer is decoded anew on each pass.
    ASSERT_TRUE(testing_support::pumpUntil(pump, [&] {
        second.drain();
        for (const ReceivedFrame& f : decodeFrames(second.received()))
            if (f.message == "NoCurrentMarker" || f.message == "CurrentMarker")
                return true;
        return false;
    }));
    std::vector<std::string> names;
    std::vector<uint8_t> peerInfo;
    for (const ReceivedFrame& f : decodeFrames(second.received())) {
        names.push_back(f.message + (f.control >= 0 ? " " + std::to_string(f.control) : ""));
        if (f.message == "PeerInfo")
            peerInfo = f.payload;
    }
    // min keeps the end iterator inside the vector when fewer than eight frames came, so the
    // comparison fails instead of reading past the end.
    const std::vector<std::string> head(names.begin(), names.begin() + std::min<size_t>(names.size(), 8));
    EXPECT_EQ(head, (std::vector<std::string>{"HelloReply", "PeerInfo", "LampOff 0", "LampOff 1", "LampOn 2",
                                              "LampOff 3", "LampOff 4", "LampOff 5"}));
    EXPECT_EQ(peerInfo, (std::vector<uint8_t>{0x00, 0x1E, 0x00, 0x00}));
    for (const char* message : {"RemainingRecordTime", "RecordingTime", "RecordingTimeTotal", "LampOff 6", "LampOff 11",
                                "MarkerListStart", "MarkerListWide", "TimeDisplay"})
        EXPECT_NE(std::find(names.begin(), names.end(), message), names.end()) << message;
}

TEST_F(HostChanges, AContentChangeWithoutEditsAsksForColoursThenTracks) {
    startHost();
    linkConsole();
    host->notifyProjectChanged(kProjectLengthChanged);
    settle();
    EXPECT_EQ(countOf("ColourTableRequest") + countOf("TrackListRequest"), 0u);
    host->notifyProjectChanged(kProjectContentChanged);
    settle();
    std::vector<std::string> order;
    // Keeps the order of arrival and drops other frames, so the comparison checks both the order
    // and that each request came once.
    for (const ReceivedFrame& f : frames())
        if (f.message == "ColourTableRequest" || f.message == "TrackListRequest")
            order.push_back(f.message);
    EXPECT_EQ(order, (std::vector<std::string>{"ColourTableRequest", "TrackListRequest"}));
}

TEST_F(HostChanges, TrackEditsLeaveTheMarkerListAloneAndMarkerEditsRebuildIt) {
    startHost();
    linkConsole();
    ASSERT_TRUE(host->project()->renameTrack(1, u"Bass"));
    settle();
    EXPECT_EQ(countOf("MarkerListStart"), 0u);
    ASSERT_TRUE(host->project()->removeMarker(2));
    settle();
    EXPECT_EQ(countOf("MarkerListStart"), 1u);
}

TEST_F(HostChanges, AParameterThatGoesAwayIsForgotten) {
    startHost();
    linkConsole();
    HostParameter* locked = host->recording().locked();
    ASSERT_EQ(extension->view().parameters[ParameterIndex::kRecordLocked], static_cast<IHostParameter*>(locked));
    // The slot must be empty as soon as goAway() returns; no idle pass runs in between.
    locked->goAway();
    EXPECT_EQ(extension->view().parameters[ParameterIndex::kRecordLocked], nullptr);
    host->recording().setLocked(true);
    settle();
    EXPECT_EQ(countOf("LampOn", 11), 0u);
    // A change of an object the extension never bound is ignored as well.
    extension->update(host->mixer().channelMeter(1)->unknown(), IDependent::kChanged);
    // Passes 7 where the call above passed kChanged. Lamp 0, which recording lights, must not be
    // touched by either.
    extension->update(host->transport().parameter("record")->unknown(), 7);
    settle();
    EXPECT_EQ(countOf("LampOn", 0) + countOf("LampOff", 0), 0u);
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
