// The whole product end to end: kx-host loads the module from its file and
// runs it; consoles connect over loopback to the module's port and play the
// console. Every test ends with the host quitting cleanly (the fixture's
// TearDown checks exit status 0: nothing left registered or unreleased).
#include <gtest/gtest.h>

#include "tests/e2e/e2e_fixture.h"

namespace Quillet::testing_support::e2e_tests {
namespace {

using Console::ConsoleMarker;
using Console::LinkState;

// What the searches for frames and host lines give when nothing matches.
constexpr size_t npos = std::string::npos;

// ---- Link, report, shut-down --------------------------------------------------

TEST_F(EndToEnd, HelloIsAnsweredAndAFullReportFollows) {
    // An ASSERT that fails inside startHost only leaves that function; this wrapper makes the test
    // stop as well instead of going on without a host.
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();

    // The report: peer info, lamps 0 to 5, recording texts, then the marker
    // list and the current marker, in that order.
    const size_t reply = c.find("HelloReply");
    const size_t peer = c.find("PeerInfo 0 30 0 0");
    const size_t stop = c.find("LampOn 2 Stop");
    const size_t remaining = c.find("RemainingRecordTime \"4:00:00\"");
    const size_t start = c.find("MarkerListStart");
    const size_t page = c.find("MarkerListWide 8 entries");
    ASSERT_NE(reply, npos) << context();
    ASSERT_NE(peer, npos) << context();
    for (const char* lamp :
         {"LampOff 0 Record", "LampOff 1 Start", "LampOff 3 Cycle", "LampOff 4 FastForward", "LampOff 5 FastRewind"})
        EXPECT_NE(c.find(lamp, peer), npos) << lamp << "\n" << context();
    // The frames' positions are compared to check their order. A missing Stop lamp, remaining time
    // or list start gives npos, the largest size_t, and so fails the comparison in which it stands
    // on the left.
    EXPECT_LT(peer, stop);
    EXPECT_LT(stop, remaining);
    EXPECT_NE(c.find("RecordingTime \"0:00:00\"", peer), npos);
    EXPECT_NE(c.find("RecordingTimeTotal \"0:00:00\"", peer), npos);
    EXPECT_LT(remaining, start);
    EXPECT_LT(start, page);

    const Console::ConsoleState& s = c.link->state();
    EXPECT_EQ(s.recordingTime, "0:00:00");
    ASSERT_EQ(s.markers.size(), 8u);
    EXPECT_EQ(s.markers[0].number, 0);
    EXPECT_EQ(s.markers[0].name, "Intro");
    EXPECT_EQ(s.markers[0].positionText, "0:00:10.000");
    EXPECT_EQ(s.markers[2].name, "Chorus 1");
    // At position 0 no marker lies at or before the transport.
    EXPECT_TRUE(s.currentMarkerKnown);
    EXPECT_EQ(s.currentMarker, Console::kNoMarker);

    // One reply per hello, a hello per second.
    const uint64_t replies = s.helloReplies;
    keepGoing(2500);
    // At a hello per second, 2.5 s bring two or three replies. The upper bound allows one more for
    // a slow run, yet still fails if hellos are sent or answered twice.
    EXPECT_GE(c.link->state().helloReplies, replies + 2);
    EXPECT_LE(c.link->state().helloReplies, replies + 4);
    EXPECT_EQ(c.link->linkState(), LinkState::Linked);
    // A count still at one shows that the link never dropped and came back unnoticed during the
    // wait.
    EXPECT_EQ(c.link->connections(), 1u);
}

TEST_F(EndToEnd, QuitShutsDownCleanlyWithTheConsoleConnected) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();
    EXPECT_EQ(quitHost(), 0) << context();
    EXPECT_NE(host.find("host: shut down"), npos) << context();
    EXPECT_EQ(host.find("host: left attached"), npos) << context();
    EXPECT_EQ(host.find("host: not released"), npos) << context();
    // The console sees the module go and keeps trying to reconnect.
    ASSERT_TRUE(waitFor([&] { return !c.link->isConnected(); })) << context();
    EXPECT_EQ(c.link->linkState(), LinkState::Disconnected);
}

// ---- Keys -----------------------------------------------------------------------

// A host action before or after a key, and the frame the console sees from it.
struct HostStep {
    // Sent to the host as it stands; the host's answer must begin with "ok" before the test looks
    // for the frame.
    const char* command;
    const char* frame;
};

// One key's press and release with all they should cause. The cases run in order on one host and
// one link, so before brings the transport into the state the key needs and after must undo what
// the key left behind, or later cases start from the wrong state.
struct KeyCase {
    ControlIndex control;
    std::vector<HostStep> before;
    const char* pressCommand;   // the host's effect line after the press
    const char* pressLamp;      // the frame that answers the press
    // Null also makes the test demand that no command line at all follows the release.
    const char* releaseCommand; // null: the release runs nothing
    const char* releaseLamp;    // null: no lamp answers the release
    std::vector<HostStep> after;
};

// Three patterns occur. Lamps that show a state, such as Record, stay lit after the release until
// an after step ends the state. The two winding keys run the same command at press and release.
// The locate keys' lamps go out at the release although no command runs. Stop needs Start first,
// because its lamp is already lit when the host comes up.
const KeyCase kKeyCases[] = {
    {ControlIndex::Record,
     {},
     "command \"Transport\" \"Record\"",
     "LampOn 0 Record",
     nullptr,
     nullptr,
     {{"run \"Transport\" \"Stop\"", "LampOff 0 Record"}}},
    {ControlIndex::Start,
     {},
     "command \"Transport\" \"Start\"",
     "LampOn 1 Start",
     nullptr,
     nullptr,
     {{"run \"Transport\" \"Stop\"", "LampOff 1 Start"}}},
    {ControlIndex::Stop,
     {{"run \"Transport\" \"Start\"", "LampOff 2 Stop"}},
     "command \"Transport\" \"Stop\"",
     "LampOn 2 Stop",
     nullptr,
     nullptr,
     {}},
    {ControlIndex::Cycle,
     {},
     "command \"Transport\" \"Cycle\"",
     "LampOn 3 Cycle",
     nullptr,
     nullptr,
     {{"run \"Transport\" \"Cycle\"", "LampOff 3 Cycle"}}},
    {ControlIndex::FastForward,
     {},
     "command \"Transport\" \"Fast Forward\"",
     "LampOn 4 FastForward",
     "command \"Transport\" \"Fast Forward\"",
     "LampOff 4 FastForward",
     {}},
    {ControlIndex::FastRewind,
     {},
     "command \"Transport\" \"Fast Rewind\"",
     "LampOn 5 FastRewind",
     "command \"Transport\" \"Fast Rewind\"",
     "LampOff 5 FastRewind",
     {}},
    {ControlIndex::RecordEnableAll,
     {},
     "command \"Edit\" \"Record Enable All Tracks\"",
     "LampOn 6 RecordEnableAll",
     nullptr,
     nullptr,
     {{"run \"Edit\" \"Record Enable All Tracks\"", "LampOff 6 RecordEnableAll"}}},
    {ControlIndex::LocatePreviousMarker,
     {},
     "command \"Transport\" \"Locate Previous Marker\"",
     "LampOn 7 LocatePreviousMarker",
     nullptr,
     "LampOff 7 LocatePreviousMarker",
     {}},
    {ControlIndex::LocateNextMarker,
     {},
     "command \"Transport\" \"Locate Next Marker\"",
     "LampOn 8 LocateNextMarker",
     nullptr,
     "LampOff 8 LocateNextMarker",
     {}},
    {ControlIndex::ReturnToZero,
     {},
     "command \"Transport\" \"Return to Zero\"",
     "LampOn 9 ReturnToZero",
     nullptr,
     "LampOff 9 ReturnToZero",
     {}},
    {ControlIndex::LocateEnd,
     {},
     "command \"Transport\" \"Locate End\"",
     "LampOn 10 LocateEnd",
     nullptr,
     "LampOff 10 LocateEnd",
     {}},
    // Lock Record from key 11 only while recording.
    {ControlIndex::RecordLock,
     {{"run \"Transport\" \"Record\"", "LampOn 0 Record"}},
     "command \"Transport\" \"Lock Record\"",
     "LampOn 11 RecordLock",
     nullptr,
     nullptr,
     {{"run \"Transport\" \"Lock Record\"", "LampOff 11 RecordLock"},
      {"run \"Transport\" \"Stop\"", "LampOff 0 Record"}}},
    // Key 12 locks while unlocked and answers with its own lamp.
    {ControlIndex::RecordLockOn,
     {},
     "command \"Transport\" \"Lock Record\"",
     "LampOn 12 RecordLockOn",
     nullptr,
     "LampOff 12 RecordLockOn",
     {{"run \"Transport\" \"Lock Record\"", "LampOff 11 RecordLock"}}},
};

TEST_F(EndToEnd, EveryKeyRunsItsHostCommandAndAnswersWithItsLamp) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();
    for (const KeyCase& k : kKeyCases) {
        SCOPED_TRACE(controlName(k.control));
        for (const HostStep& step : k.before) {
            // Taken before the command so that only newer frames count. The report at connection
            // already holds "LampOff 1 Start", for example, and a search from the beginning would
            // find that one at once.
            const size_t mark = c.frames.size();
            // rfind with position 0 can match only at the very start, so it returns 0 for any
            // answer that begins with "ok" and npos otherwise.
            ASSERT_EQ(hostCommand(step.command).rfind("ok", 0), 0u) << step.command;
            ASSERT_NE(waitFrame(c, step.frame, mark), npos) << step.command << "\n" << context();
        }
        // Host lines and console frames are two separate streams, each with its own mark. The test
        // needs both the command and the lamp but does not check which came first.
        size_t hostMark = host.lineCount();
        size_t frameMark = c.frames.size();
        ASSERT_TRUE(c.link->pressKey(k.control));
        ASSERT_NE(waitHostLine(std::string("host: ") + k.pressCommand, hostMark), npos) << context();
        ASSERT_NE(waitFrame(c, k.pressLamp, frameMark), npos) << context();

        // Both marks move on before the release. A winding key's release repeats the command text
        // of its press, so with the old mark the press's line would pass for it.
        hostMark = host.lineCount();
        frameMark = c.frames.size();
        ASSERT_TRUE(c.link->releaseKey(k.control));
        if (k.releaseCommand != nullptr) {
            EXPECT_NE(waitHostLine(std::string("host: ") + k.releaseCommand, hostMark), npos) << context();
        }
        if (k.releaseLamp != nullptr) {
            EXPECT_NE(waitFrame(c, k.releaseLamp, frameMark), npos) << context();
        }
        // A release without a command runs none; a short press runs its
        // command once (the locate keys repeat only when held 500 ms).
        keepGoing(300);
        // Counts from the mark set just before the release. The 300 ms before this give an
        // unwanted command time to appear: one line is right for FastForward and FastRewind, none
        // for the other keys.
        EXPECT_EQ(host.count("host: command", hostMark), k.releaseCommand != nullptr ? 1u : 0u) << context();

        for (const HostStep& step : k.after) {
            const size_t mark = c.frames.size();
            ASSERT_EQ(hostCommand(step.command).rfind("ok", 0), 0u) << step.command;
            ASSERT_NE(waitFrame(c, step.frame, mark), npos) << step.command << "\n" << context();
        }
    }
}

TEST_F(EndToEnd, KeysThatDependOnTheTransportRunNothingOutOfPlace) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();
    // Record lock (key 11) while not recording: nothing.
    const size_t mark = host.lineCount();
    // There is no answer to wait for here. A command that came late would still be caught by the
    // count at the end, because mark stays where it was before this tap.
    ASSERT_TRUE(c.link->tapKey(ControlIndex::RecordLock));
    // Key 12 while already locked: the lamp answers, no command runs.
    ASSERT_EQ(hostCommand("run \"Transport\" \"Lock Record\"").rfind("ok", 0), 0u);
    // Searching from the first frame is enough, since nothing earlier in this test should light
    // lamp 11.
    ASSERT_NE(waitFrame(c, "LampOn 11 RecordLock", 0), npos) << context();
    const size_t frames = c.frames.size();
    ASSERT_TRUE(c.link->tapKey(ControlIndex::RecordLockOn));
    ASSERT_NE(waitFrame(c, "LampOn 12 RecordLockOn", frames), npos) << context();
    ASSERT_NE(waitFrame(c, "LampOff 12 RecordLockOn", frames), npos) << context();
    keepGoing(300);
    // The span counted also holds the host's own run of Lock Record. Zero is therefore right only
    // as long as the host does not report its own run commands with this prefix, but just those
    // the module asks for.
    EXPECT_EQ(host.count("host: command", mark), 0u) << context();
    // Lock Record is a toggle, so this second run takes the lock off again before the host quits.
    ASSERT_EQ(hostCommand("run \"Transport\" \"Lock Record\"").rfind("ok", 0), 0u);
}

TEST_F(EndToEnd, AHeldLocateKeyRepeatsUntilReleased) {
    // Forty markers are more than the ten locates allowed below.
    ASSERT_NO_FATAL_FAILURE(startHost({"--markers", "40"}));
    TestConsole& c = linkedConsole();
    const size_t mark = host.lineCount();
    ASSERT_TRUE(c.link->pressKey(ControlIndex::LocateNextMarker));
    keepGoing(1200);
    ASSERT_TRUE(c.link->releaseKey(ControlIndex::LocateNextMarker));
    ASSERT_NE(waitFrame(c, "LampOff 8 LocateNextMarker", 0), npos) << context();
    // One at the press, the repeats from 500 ms on every 100 ms: about 8.
    const size_t locates = host.count("host: command \"Transport\" \"Locate Next Marker\"", mark);
    // With exact timers, the press and the repeats at 500, 600 and so on up to 1200 ms make nine
    // at most. The lower bound leaves room for late timers but still proves that the key repeated.
    EXPECT_GE(locates, 4u) << context();
    EXPECT_LE(locates, 10u) << context();
    // Four repeat periods pass here, so an unchanged count shows that the release ended the
    // repeating.
    keepGoing(400);
    EXPECT_EQ(host.count("host: command \"Transport\" \"Locate Next Marker\"", mark), locates) << context();
}

// ---- The host's changes ------------------------------------------------------------

TEST_F(EndToEnd, HostSideChangesReachTheConsole) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();
    const struct {
        const char* command;
        const char* frame;
    } changes[] = {
        {"run \"Transport\" \"Start\"", "LampOn 1 Start"},
        {"run \"Transport\" \"Stop\"", "LampOn 2 Stop"},
        {"run \"Transport\" \"Cycle\"", "LampOn 3 Cycle"},
        {"locate 12", "TimeDisplay \"0:00:12.000\""},
        {"locate 47", "CurrentMarker 2"},
        {"channels 32", "ChannelCount 32"},
        {"marker add 50 \"Bridge\"", "MarkerListStart"},
        {"set timeFormat 0", "MarkerListStart"},
    };
    // The changes build on each other and must keep their order: the Stop lamp can come on only
    // because Start ran before it, and "locate 47" lands on marker 2, which lies at 45 s.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.command);
        const size_t mark = c.frames.size();
        ASSERT_EQ(hostCommand(change.command).rfind("ok", 0), 0u);
        ASSERT_NE(waitFrame(c, change.frame, mark), npos) << context();
        // Some changes send the marker list anew. Waiting until it is complete keeps one change's
        // pages out of the next step and makes the list whole for the checks after the loop.
        ASSERT_TRUE(waitFor([&] { return c.link->state().markerListComplete; })) << context();
    }
    // The new marker is in the list, and the list is in the new time format.
    const ConsoleMarker* bridge = nullptr;
    // The pointer leads into the link's own list, so it must not be used after the link has been
    // pumped again. Nothing waits between here and the last check.
    for (const ConsoleMarker& m : c.link->state().markers)
        bridge = m.name == "Bridge" ? &m : bridge;
    ASSERT_NE(bridge, nullptr) << context();
    // The eight markers the project starts with, and Bridge.
    EXPECT_EQ(c.link->state().markers.size(), 9u);
    const ConsoleMarker* intro = c.link->state().findMarker(0);
    ASSERT_NE(intro, nullptr);
    // The earlier format writes positions like 0:00:10.000. A text without a colon shows that
    // markers already known were sent again too, not just the new one.
    EXPECT_EQ(intro->positionText.find(':'), npos) << intro->positionText;
}

TEST_F(EndToEnd, AReopenedProjectIsReportedInFull) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();
    ASSERT_EQ(hostCommand("project close").rfind("ok", 0), 0u);
    // Set between close and open, so that neither the first report nor anything sent because of
    // the closing can pass for the new report.
    const size_t mark = c.frames.size();
    ASSERT_EQ(hostCommand("project open").rfind("ok", 0), 0u);
    ASSERT_NE(waitFrame(c, "PeerInfo 0 30 0 0", mark), npos) << context();
    ASSERT_NE(waitFrame(c, "MarkerListWide 8 entries", mark), npos) << context();
}

// ---- Meters -------------------------------------------------------------------------

TEST_F(EndToEnd, MetersFlowWhileShownAndStopWhenTheRequestRunsOut) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();
    // The module binds the channel meters when the mixer changes.
    ASSERT_EQ(hostCommand("channels 64").rfind("ok", 0), 0u);
    ASSERT_NE(waitFrame(c, "ChannelCount 64", 0), npos) << context();
    // Pinned meters: -6 dB is step 120 of the scale, -oo step 0.
    ASSERT_EQ(hostCommand("meter 1 -6").rfind("ok", 0), 0u);
    // The left side is pinned at the bottom of the scale, where step 0 is expected below.
    ASSERT_EQ(hostCommand("stereo -oo 0").rfind("ok", 0), 0u);
    ASSERT_TRUE(c.link->showMeters(100));
    // Waits for the pinned value itself rather than for a first frame, which might still carry
    // older levels. The host counts channels from 1 and the console's array from 0, so channel 1
    // is levels[0].
    ASSERT_TRUE(waitFor([&] { return c.link->state().levels[0] == 120; })) << context();
    EXPECT_EQ(c.link->state().meterChannelsReported, 64);
    EXPECT_EQ(c.link->state().stereoLevels[0], 0);

    // The console renews its request, so frames go on past the module's
    // 10 s: count them in the last second of 12.
    keepGoing(11000);
    // The 11 s just waited already exceed the 10 s one request lasts, so frames counted from here
    // on exist only because the request was renewed.
    const uint64_t before = c.link->state().meterFrames;
    keepGoing(1000);
    const uint64_t inLastSecond = c.link->state().meterFrames - before;
    EXPECT_GE(inLastSecond, 5u) << context();
    EXPECT_LE(inLastSecond, 12u) << context();
    // Three requests in about 12 s mean that renewals come some 6 s apart or closer, well before
    // the previous request ends.
    EXPECT_GE(c.countSent("MeterRequest 100"), 3u);

    // Hidden: the request runs out within 10 s and the frames stop.
    c.link->hideMeters();
    // The last request cannot be newer than the hiding, so 10.5 s outlast it by half a second.
    // After that the frame count must stand completely still.
    keepGoing(10500);
    const uint64_t stopped = c.link->state().meterFrames;
    keepGoing(1000);
    EXPECT_EQ(c.link->state().meterFrames, stopped) << context();

    const size_t mark = host.lineCount();
    ASSERT_TRUE(c.link->resetMeters());
    EXPECT_NE(waitHostLine("host: command \"Mixer\" \"Meters: Reset\"", mark), npos) << context();
}

// ---- Marker list ------------------------------------------------------------------------

TEST_F(EndToEnd, ALongMarkerListComesInAcknowledgedPages) {
    ASSERT_NO_FATAL_FAILURE(startHost({"--markers", "300"}));
    TestConsole& c = linkedConsole();
    const Console::ConsoleState& s = c.link->state();
    // The size is checked without a wait, so this relies on linkedConsole returning only once the
    // whole list has arrived.
    ASSERT_EQ(s.markers.size(), 300u) << context();
    // Eight markers fit in one page, as the first test shows. At least three pages are needed here
    // so that the module has to wait for acknowledgements in the middle of the list.
    EXPECT_GE(s.markerPages, 3u);
    EXPECT_EQ(c.count("MarkerListWide"), s.markerPages);
    // One acknowledgement per page: a missing one would cost a timeout, and an extra one could
    // release a page too early.
    EXPECT_EQ(c.countSent("MarkerAck"), s.markerPages);
    // Numbers running from 0 to 299 in order show that no page was lost, repeated or put in the
    // wrong place.
    for (size_t i = 0; i < s.markers.size(); ++i)
        ASSERT_EQ(s.markers[i].number, static_cast<int32_t>(i)) << i;
}

TEST_F(EndToEnd, WithoutAcknowledgementsTheModuleWaitsFiveSecondsPerPage) {
    ASSERT_NO_FATAL_FAILURE(startHost({"--markers", "300"}));
    // The console still takes the pages but keeps silent about them, so only the module's own
    // timeout can bring the next one.
    TestConsole& c = addConsole([](Console::LinkOptions& o) { o.acknowledgeMarkers = false; });
    const size_t first = waitFrame(c, "MarkerListWide", 0);
    ASSERT_NE(first, npos) << context();
    // The search begins behind the first page, and the limit adds the usual time for an answer to
    // the module's 5 s.
    const size_t second = waitFrame(c, "MarkerListWide", first + 1, 5000 + kAnswerMs);
    ASSERT_NE(second, npos) << context();
    // frameTimes runs parallel to frames, so one index serves both. The gap is measured between
    // the recorded times, not by how long the test waited.
    const uint64_t gap = c.frameTimes[second] - c.frameTimes[first];
    // A shorter gap would mean that the module sent the page without waiting for its timeout.
    EXPECT_GE(gap, 4500u);
    EXPECT_LE(gap, 7000u);
}

// ---- Locating, markers, tracks ------------------------------------------------------------

TEST_F(EndToEnd, LocatesToAMarkerAndToATypedTime) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();
    size_t mark = host.lineCount();
    ASSERT_TRUE(c.link->locateToMarker(2)); // "Chorus 1" at 45 s
    ASSERT_NE(waitHostLine("host: locate marker 45.000", mark), npos) << context();
    // The marker and the time are awaited one after the other, as they reach the console's state
    // separately.
    ASSERT_TRUE(waitFor([&] { return c.link->state().currentMarker == 2; })) << context();
    ASSERT_TRUE(waitFor([&] { return c.link->state().timeText == "0:00:45.000"; })) << context();

    mark = host.lineCount();
    // One minute and 5.5 s, which the host reports as 65.500 seconds.
    ASSERT_TRUE(c.link->locateToTime("0:01:05.500"));
    ASSERT_NE(waitHostLine("host: locate time 65.500", mark), npos) << context();
    ASSERT_TRUE(waitFor([&] { return c.link->state().timeText == "0:01:05.500"; })) << context();

    // A marker that does not exist and a time the host cannot read move
    // nothing.
    mark = host.lineCount();
    // Both calls are expected to return true all the same: their result does not tell whether the
    // target exists, so only the host's silence shows that nothing moved.
    ASSERT_TRUE(c.link->locateToMarker(99));
    ASSERT_TRUE(c.link->locateToTime("soon"));
    keepGoing(500);
    EXPECT_EQ(host.find("host: locate", mark), npos) << context();
}

TEST_F(EndToEnd, AddsANamedMarkerAtThePosition) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();
    ASSERT_EQ(hostCommand("locate 20").rfind("ok", 0), 0u);
    const size_t mark = host.lineCount();
    const size_t frames = c.frames.size();
    // The name is UTF-8 here, with é as the two bytes C3 A9. An AddMarker frame carries it as the
    // single byte E9 and the wide marker list as the unit U+00E9, so a match at both ends checks
    // the conversion in each direction.
    ASSERT_TRUE(c.link->addMarker("Solo \xC3\xA9"));
    ASSERT_NE(waitHostLine("host: add marker \"Solo \xC3\xA9\" at 20.000", mark), npos) << context();
    ASSERT_NE(waitHostLine("host: commit", mark), npos) << context();
    ASSERT_NE(waitFrame(c, "MarkerListWide 9 entries", frames), npos) << context();
    ASSERT_TRUE(waitFor([&] { return c.link->state().markerListComplete; }));
    bool found = false;
    // Looks for name and position together, without assuming which number or place in the list the
    // new marker gets.
    for (const ConsoleMarker& m : c.link->state().markers)
        found = found || (m.name == "Solo \xC3\xA9" && m.positionText == "0:00:20.000");
    EXPECT_TRUE(found) << context();
}

TEST_F(EndToEnd, RenamesAndColoursTracks) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole();
    size_t mark = host.lineCount();
    ASSERT_TRUE(c.link->setTrack(2, "Bass", 1)); // the third audio track, palette colour 1
    ASSERT_NE(waitHostLine("host: rename track 3 \"Bass\"", mark), npos) << context();
    ASSERT_NE(waitHostLine("host: colour track 3 #FFE87000", mark), npos) << context();
    ASSERT_NE(waitHostLine("host: commit", mark), npos) << context();

    // Colour 8 is none of the eight: the name changes, the colour stays.
    mark = host.lineCount();
    // The colours count from 0 to 7, so 8 is the first value outside them.
    ASSERT_TRUE(c.link->setTrack(0, "Kick", 8));
    ASSERT_NE(waitHostLine("host: rename track 1 \"Kick\"", mark), npos) << context();
    ASSERT_NE(waitHostLine("host: commit", mark), npos) << context();
    // Checked only after the commit line has been seen, so no further wait is made for a colour
    // line that should not come.
    EXPECT_EQ(host.find("host: colour track 1", mark), npos) << context();
    // A track the project does not have: nothing.
    mark = host.lineCount();
    ASSERT_TRUE(c.link->setTrack(100, "Nobody", 0));
    // A refused change leaves no line to wait for, so a fixed time has to pass before the absence
    // means anything.
    keepGoing(400);
    EXPECT_EQ(host.find("host: rename", mark), npos) << context();

    // The dump shows what the tracks now hold, not just what was reported on the way: track 3 has
    // its new name and colour, while track 1 has the new name and a colour that setTrack did not
    // give it.
    const size_t dump = host.lineCount();
    // The track lines are searched right after this answer, so the host must print them before it
    // says "ok".
    ASSERT_EQ(hostCommand("dump tracks"), "ok");
    EXPECT_NE(host.find("track 3 \"Bass\" #FFE87000 audio", dump), npos) << context();
    EXPECT_NE(host.find("track 1 \"Kick\" #FF0000F8 audio", dump), npos) << context();
}

// ---- Watchdog and the second console ----------------------------------------------------------

TEST_F(EndToEnd, TheWatchdogDropsASilentConsoleThatThenComesBack) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& c = linkedConsole([](Console::LinkOptions& o) { o.reconnectDelayMs = 500; });
    // Only the hellos stop; the connection itself stays open, so it has to be the module that ends
    // it.
    c.link->setSendHellos(false);
    const uint64_t silentFrom = c.link->now();
    ASSERT_TRUE(waitFor([&] { return !c.link->isConnected(); }, 10000 + kAnswerMs)) << context();
    const uint64_t silence = c.link->now() - silentFrom;
    // The last hello may have gone out up to a second before silentFrom was taken. The module's 10
    // s can thus look like 9 s from here.
    EXPECT_GE(silence, 9000u);
    EXPECT_EQ(c.link->lastDropReason(), "closed by the module");

    // It reconnects by itself; with hellos on it is linked and reported again.
    c.link->setSendHellos(true);
    // Nothing has been pumped since the drop was seen, so the second report is bound to lie behind
    // this mark.
    const size_t mark = c.frames.size();
    ASSERT_TRUE(waitFor([&] { return c.link->linkState() == LinkState::Linked; })) << context();
    EXPECT_EQ(c.link->connections(), 2u);
    ASSERT_NE(waitFrame(c, "PeerInfo 0 30 0 0", mark), npos) << context();
}

TEST_F(EndToEnd, ASecondConsoleIsRefusedWhileTheFirstGoesOn) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    TestConsole& first = linkedConsole();
    // Without this the console would keep trying, its count of connections would climb past one
    // and the condition below could be missed.
    TestConsole& second = addConsole([](Console::LinkOptions& o) { o.reconnect = false; });
    // The refusal happens after TCP has connected: the console counts one connection and then
    // loses it.
    ASSERT_TRUE(waitFor([&] { return second.link->connections() == 1 && !second.link->isConnected(); })) << context();
    EXPECT_NE(second.link->lastDropReason().find("by the module"), npos) << second.link->lastDropReason();
    EXPECT_EQ(second.link->state().helloReplies, 0u);
    // Not a single frame came, so the module turned this console away before sending any part of a
    // report.
    EXPECT_TRUE(second.frames.empty());

    // The first console is not disturbed.
    const uint64_t replies = first.link->state().helloReplies;
    const size_t mark = first.frames.size();
    ASSERT_TRUE(first.link->tapKey(ControlIndex::Cycle));
    ASSERT_NE(waitFrame(first, "LampOn 3 Cycle", mark), npos) << context();
    // Longer than the second between two hellos, so at least one more reply must reach the first
    // console.
    keepGoing(1500);
    EXPECT_GT(first.link->state().helloReplies, replies);
    EXPECT_EQ(first.link->linkState(), LinkState::Linked);
    EXPECT_EQ(first.link->connections(), 1u);
}

} // namespace
} // namespace Quillet::testing_support::e2e_tests
