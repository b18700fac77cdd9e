// The console's project requests: track names and colours, new markers, and
// what happens to requests the project cannot take.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds one entry of a track list: track, colour index, name length, then the name without a
// terminator. The track counts from 0 here, while the project counts from 1, so trackEntry(0, ...)
// names the project's track 1. The length is a single byte, so a name must stay within 255 bytes.
Bytes trackEntry(uint8_t track, uint8_t colour, const std::string& name) {
    Bytes entry{track, colour, static_cast<uint8_t>(name.size())};
    entry.insert(entry.end(), name.begin(), name.end());
    return entry;
}

// Puts the number of entries in front of the joined entries and wraps them as one frame. The count
// is taken from the list itself, so lists built here are well formed; the malformed ones further
// down are written out byte by byte.
Bytes trackList(std::initializer_list<Bytes> entries) {
    Bytes payload{static_cast<uint8_t>(entries.size())};
    for (const Bytes& e : entries)
        payload.insert(payload.end(), e.begin(), e.end());
    return rawFrame(0x01, 0x00, 0x00, payload);
}

// The payload is a length byte and the text, so an empty name still gives a one-byte payload of 0,
// which is a valid request.
Bytes addMarker(const std::string& name) {
    Bytes payload{static_cast<uint8_t>(name.size())};
    payload.insert(payload.end(), name.begin(), name.end());
    return rawFrame(0x04, 0x42, 0x21, payload);
}

class ProjectRequests : public ExtensionTest {
protected:
    // The effect lines since the last call, without the "host: " prefix.
    std::vector<std::string> effects() {
        // Taking the effects empties the record, so a test calls takeEffects() just before the
        // step it watches and reads the result here once. substr(6) relies on each line starting
        // with the six characters of "host: "; a line shorter than that would throw.
        std::vector<std::string> lines;
        for (const std::string& line : takeEffects())
            lines.push_back(line.substr(6));
        return lines;
    }
};

TEST_F(ProjectRequests, TrackNamesAndColoursReachTheProjectInOneCommit) {
    startHost();
    linkConsole();
    // Colour entry 2 from the console, its red above one byte; entries 0
    // and 127 are not the console's to set.
    sendAndSettle(rawFrame(0x01, 0x01, 0x00, {3, 2, 0x02, 0x2C, 0x00, 0x10, 0x00, 0x00, 0, 0, 0x7F,
                                              0, 0, 0,    0,    127,  0,    0x7F, 0,    0, 0, 0}));
    EXPECT_EQ(extension->view().colours[2], 0xFFFF1000u);
    EXPECT_EQ(extension->view().colours[0], 0xFF0000F8u);
    EXPECT_EQ(extension->view().colours[126], 0xFFE00000u);
    takeEffects();
    sendAndSettle(trackList({trackEntry(0, 2, "Kick"), trackEntry(1, 8, "Snare"), trackEntry(99, 1, "Nobody")}));
    EXPECT_EQ(effects(), (std::vector<std::string>{"rename track 1 \"Kick\"", "colour track 1 #FFFF1000",
                                                   "rename track 2 \"Snare\"", "commit"}));
    EXPECT_EQ(host->project()->track(1)->colour(), 0xFFFF1000u);
    EXPECT_TRUE(extension->trackRequests().requests.empty());
}

TEST_F(ProjectRequests, RequestsForTracksThatDoNotExistAreDroppedWithoutAHostCall) {
    HostOptions options = defaultOptions();
    options.project.audioTracks = 2;
    startHost(options);
    linkConsole();
    takeEffects();
    sendAndSettle(trackList({trackEntry(2, 0, "Third"), trackEntry(127, 0, "Far")}));
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(extension->trackRequests().requests.empty());
}

TEST_F(ProjectRequests, TrackRequestsWithoutAProjectAreRefused) {
    startHost();
    linkConsole();
    host->closeProject(true);
    takeEffects();
    sendAndSettle(trackList({trackEntry(0, 0, "Kick")}));
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(extension->trackRequests().requests.empty());
    EXPECT_FALSE(extension->trackRequests().pending);
}

TEST_F(ProjectRequests, AddedMarkersLandAtThePositionAndAreCommittedOnce) {
    startHost();
    linkConsole();
    host->transport().locate(42.0);
    takeEffects();
    Bytes burst = addMarker("ABC");
    const Bytes second = addMarker("");
    const Bytes titled = rawFrame(0x01, 0x03, 0x00, {0x00, 0x07, 5, 'I', 'n', 't', 'r', 'o'});
    burst.insert(burst.end(), second.begin(), second.end());
    burst.insert(burst.end(), titled.begin(), titled.end());
    sendAndSettle(burst);
    EXPECT_EQ(effects(), (std::vector<std::string>{"add marker \"ABC\" at 42.000", "add marker \"\" at 42.000",
                                                   "add marker \"Intro\" at 42.000", "commit"}));
    EXPECT_EQ(host->project()->markers().size(), 11u);
    EXPECT_TRUE(extension->markerRequests().requests.empty());
}

TEST_F(ProjectRequests, NoMarkerIsAddedBeforeTheStart) {
    startHost();
    linkConsole();
    host->transport().locate(-2.0);
    takeEffects();
    sendAndSettle(addMarker("Pre"));
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(extension->markerRequests().requests.empty());
}

TEST_F(ProjectRequests, LongTitlesKeepTheirFirst127Bytes) {
    startHost();
    Bytes payload{0x00, 0x00, 200};
    for (int i = 0; i < 200; ++i)
        payload.push_back(static_cast<uint8_t>('a' + i % 26));
    EXPECT_TRUE(extension->onNumberedTitle(payload.data(), static_cast<uint32_t>(payload.size())));
    ASSERT_EQ(extension->markerRequests().requests.size(), 1u);
    EXPECT_EQ(extension->markerRequests().requests[0].nameLength, 127);
    EXPECT_EQ(extension->markerRequests().requests[0].name[126], static_cast<char>('a' + 126 % 26));
    EXPECT_EQ(extension->markerRequests().requests[0].name[127], '\0');
    EXPECT_EQ(extension->markerRequests().requests[0].number, 0);
}

TEST_F(ProjectRequests, RequestsInFlightWhenTheProjectClosesDoNotReachTheNextOne) {
    startHost();
    linkConsole();
    // Without an edit service the requests wait in their queues.
    host->withholdService(IEditService::iid);
    Bytes burst = trackList({trackEntry(0, 1, "Stale")});
    const Bytes marker = addMarker("Stale");
    const Bytes titled = rawFrame(0x01, 0x03, 0x00, {0x00, 0x00, 3, 'O', 'l', 'd'});
    burst.insert(burst.end(), marker.begin(), marker.end());
    burst.insert(burst.end(), titled.begin(), titled.end());
    sendAndSettle(burst);
    ASSERT_EQ(extension->trackRequests().requests.size(), 1u);
    ASSERT_EQ(extension->markerRequests().requests.size(), 2u);

    host->closeProject();
    host->offerService(IEditService::iid);
    takeEffects();
    // Asked for while no project is open: refused at once.
    sendAndSettle(trackList({trackEntry(1, 1, "Closed")}));
    EXPECT_FALSE(extension->onAddMarker(marker.data() + 8, static_cast<uint32_t>(marker.size() - 9)));
    EXPECT_FALSE(extension->onNumberedTitle(titled.data() + 8, static_cast<uint32_t>(titled.size() - 9)));
    EXPECT_TRUE(extension->trackRequests().requests.empty());
    EXPECT_TRUE(extension->markerRequests().requests.empty());

    ASSERT_TRUE(host->openProject());
    advance(200);
    settle();
    for (const std::string& line : effects())
        EXPECT_TRUE(line.find("rename") == std::string::npos && line.find("add marker") == std::string::npos &&
                    line.find("colour") == std::string::npos)
            << line;
    EXPECT_EQ(host->project()->markers().size(), 8u);

    // The new project takes new requests.
    sendAndSettle(trackList({trackEntry(0, 1, "Fresh")}));
    EXPECT_EQ(host->project()->track(1)->state().name(), u"Fresh");
}

TEST_F(ProjectRequests, RequestsWaitingForOneProjectAreDroppedWhenAnotherOpensWithoutAClose) {
    startHost();
    linkConsole();
    // Without an edit service the requests wait in their queues.
    host->withholdService(IEditService::iid);
    Bytes burst = trackList({trackEntry(0, 1, "Stale")});
    const Bytes marker = addMarker("Stale");
    burst.insert(burst.end(), marker.begin(), marker.end());
    sendAndSettle(burst);
    ASSERT_EQ(extension->trackRequests().requests.size(), 1u);
    ASSERT_EQ(extension->markerRequests().requests.size(), 1u);

    // A host that opens the next project without closing this one.
    HostRef<HostProject> other = makeHostObject<HostProject>(host->core(), host->options().project);
    extension->projectOpened(other.get());
    EXPECT_TRUE(extension->trackRequests().requests.empty());
    EXPECT_TRUE(extension->markerRequests().requests.empty());
    EXPECT_FALSE(extension->trackRequests().pending);
    EXPECT_FALSE(extension->markerRequests().pending);

    // The same project told again keeps what waits for it.
    sendAndSettle(trackList({trackEntry(0, 1, "Fresh")}));
    extension->projectOpened(other.get());
    EXPECT_EQ(extension->trackRequests().requests.size(), 1u);

    extension->projectOpened(host->project()); // back to the host's own
    host->offerService(IEditService::iid);
    takeEffects();
    advance(200);
    settle();
    for (const std::string& line : effects())
        EXPECT_TRUE(line.find("rename") == std::string::npos && line.find("add marker") == std::string::npos) << line;
}

struct ClosingCase {
    const char* what;
    Bytes request;
    const char* during; // the effect within which the host closes the project
};

// WithParamInterface adds the parameter to a fixture that already derives from ::testing::Test
// through ProjectRequests, so effects() stays usable.
class ProjectClosedWithinAStep : public ProjectRequests, public ::testing::WithParamInterface<ClosingCase> {};

// The extension is in the middle of a step when its project is replaced. After each host call it
// must notice this and give up the remaining edits and the commit.
TEST_P(ProjectClosedWithinAStep, TheStepStopsAndCommitsNothingToTheNextProject) {
    startHost();
    linkConsole();
    host->transport().locate(12.0);
    // Within the host call of the step's first edit the host closes the
    // project and opens another.
    const std::string during = std::string("host: ") + GetParam().during;
    bool reopened = false;
    // The sink runs inside the host call that reports the effect. The flag is set before the
    // project is closed, so lines reported by the close and the open return at once instead of
    // closing again, and later matching edits are ignored too.
    host->effects().setSink([&](const std::string& line) {
        if (reopened || line.rfind(during, 0) != 0)
            return;
        reopened = true;
        host->closeProject(true);
        host->openProject();
    });
    takeEffects();
    sendAndSettle(GetParam().request);
    // The sink holds references to locals of this test, so it is removed before they go out of
    // scope.
    host->effects().setSink({});
    ASSERT_TRUE(reopened) << GetParam().what;

    const std::vector<std::string> lines = effects();
    // Edits before and including this line belong to the old project and are allowed; everything
    // after it is checked.
    auto after = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& l) { return l.rfind(GetParam().during, 0) == 0; });
    ASSERT_NE(after, lines.end());
    for (auto it = after + 1; it != lines.end(); ++it)
        for (const char* edit : {"rename", "colour", "move marker", "add marker", "commit"})
            EXPECT_NE(it->rfind(edit, 0), 0u) << GetParam().what << ": " << *it;
    // The new project still has its 8 original markers, and its track 1 did not take the first
    // name.
    EXPECT_EQ(host->project()->markers().size(), 8u);
    EXPECT_NE(host->project()->track(1)->state().name(), u"First");
}

// Each request holds two edits: the first triggers the change of project, and the second is the
// one that could wrongly reach the new project.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProjectClosedWithinAStep,
    ::testing::Values(ClosingCase{"track step", trackList({trackEntry(0, 1, "First"), trackEntry(1, 1, "Second")}),
                                  "rename track 1"},
                      ClosingCase{"marker step",
                                  [] {
                                      // Both markers are joined into one delivery so that they are
                                      // handled in the same step.
                                      Bytes burst = addMarker("First");
                                      const Bytes second = addMarker("Second");
                                      burst.insert(burst.end(), second.begin(), second.end());
                                      return burst;
                                  }(),
                                  "add marker"}));

TEST_F(ProjectRequests, FullQueuesRefuseFurtherRequestsAndSayWhy) {
    startHost();
    linkConsole();
    host->withholdService(IEditService::iid);
    // Lists of 100 entries: ten fit the 1024 track requests, the eleventh
    // does not.
    std::vector<Bytes> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back(trackEntry(static_cast<uint8_t>(i % 24), 0, "T"));
    Bytes payload{100};
    for (const Bytes& e : entries)
        payload.insert(payload.end(), e.begin(), e.end());
    const Bytes list = rawFrame(0x01, 0x00, 0x00, payload);
    const Bytes marker = addMarker("M");

    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(extension->handleMessage(list.data(), static_cast<uint32_t>(list.size()))) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(extension->handleMessage(list.data(), static_cast<uint32_t>(list.size())));
    for (size_t i = 0; i < KX_Qel::kMaxMarkerRequests; ++i)
        EXPECT_TRUE(extension->handleMessage(marker.data(), static_cast<uint32_t>(marker.size()))) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(extension->handleMessage(marker.data(), static_cast<uint32_t>(marker.size())));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(extension->trackRequests().requests.size(), 1000u);
    EXPECT_EQ(extension->markerRequests().requests.size(), KX_Qel::kMaxMarkerRequests);
    EXPECT_NE(printed.find("KX_Qel: 1000 track requests wait; further ones are refused\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("KX_Qel: 256 marker requests wait; further ones are refused\n"), std::string::npos)
        << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << "one line per run of refusals: " << printed;

    // Once the queues drain, requests are taken again.
    host->offerService(IEditService::iid);
    ASSERT_TRUE(extension->trackRequests().pending);
    ASSERT_TRUE(extension->markerRequests().pending);
    settle();
    EXPECT_TRUE(extension->trackRequests().requests.empty());
    EXPECT_TRUE(extension->markerRequests().requests.empty());
    EXPECT_TRUE(extension->handleMessage(list.data(), static_cast<uint32_t>(list.size())));
}

// Malformed payloads of every hook: false, and nothing changes.
struct MalformedCase {
    // The text appears in failure messages; the frame is complete, header and end byte included,
    // since it goes through handleMessage().
    const char* what;
    Bytes frame;
};

// Lets the test framework print a parameter by its description instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.what; }

class MalformedPayloads : public ExtensionTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedPayloads, AreRefusedWithoutAnEffect) {
    startHost();
    linkConsole();
    const auto colours = extension->view().colours;
    const int32_t meterInterval = extension->meters().meterInterval;
    const int32_t timeInterval = extension->view().timeTextInterval;
    takeEffects();
    const Bytes& frame = GetParam().frame;
    EXPECT_FALSE(extension->handleMessage(frame.data(), static_cast<uint32_t>(frame.size())));
    settle();
    EXPECT_TRUE(extension->trackRequests().requests.empty());
    EXPECT_TRUE(extension->markerRequests().requests.empty());
    EXPECT_FALSE(extension->trackRequests().pending);
    EXPECT_FALSE(extension->markerRequests().pending);
    EXPECT_FALSE(extension->meters().metersActive);
    EXPECT_EQ(extension->meters().meterInterval, meterInterval);
    EXPECT_EQ(extension->view().timeTextInterval, timeInterval);
    EXPECT_EQ(extension->view().colours, colours);
    for (const std::string& line : takeEffects())
        EXPECT_EQ(line.find("locate"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, MalformedPayloads,
    ::testing::Values(MalformedCase{"track list missing an entry", rawFrame(0x01, 0x00, 0x00, {2, 5, 3, 1, 'A'})},
                      MalformedCase{"track list empty", rawFrame(0x01, 0x00, 0x00)},
                      MalformedCase{"track list with a byte too many", rawFrame(0x01, 0x00, 0x00, {1, 0, 0, 0, 9})},
                      MalformedCase{"colour table cut short", rawFrame(0x01, 0x01, 0x00, {1, 2, 0, 0, 0, 0, 0})},
                      MalformedCase{"colour table empty", rawFrame(0x01, 0x01, 0x00)},
                      MalformedCase{"numbered title one byte long",
                                    rawFrame(0x01, 0x03, 0x00, {0, 0, 5, 'A', 'B', 'C', 'D', 'E', 'F'})},
                      MalformedCase{"numbered title too short", rawFrame(0x01, 0x03, 0x00, {0, 0})},
                      MalformedCase{"meter request of three bytes", rawFrame(0x03, 0x40, 0x00, {0, 0x64, 0})},
                      MalformedCase{"meter request of one byte", rawFrame(0x03, 0x40, 0x00, {0x64})},
                      MalformedCase{"time display interval of three bytes", rawFrame(0x05, 0x44, 0x11, {0, 1, 2})},
                      MalformedCase{"locate marker of one byte", rawFrame(0x04, 0x41, 0x11, {2})},
                      MalformedCase{"add marker cut short", rawFrame(0x04, 0x42, 0x21, {3, 'A', 'B'})},
                      MalformedCase{"add marker empty", rawFrame(0x04, 0x42, 0x21)},
                      MalformedCase{"add marker with bytes after the text", rawFrame(0x04, 0x42, 0x21, {0, 'A'})},
                      MalformedCase{"locate time cut short", rawFrame(0x05, 0x40, 0x11, {5, '1'})},
                      MalformedCase{"locate time the host cannot read", rawFrame(0x05, 0x40, 0x11, {3, 'x', 'y', 'z'})},
                      MalformedCase{"meter levels from the console", rawFrame(0x03, 0x00, 0x00, {1, 0, 0, 1, 0, 0})},
                      MalformedCase{"unknown key", rawFrame(0x07, 0x00, 0x00)},
                      MalformedCase{"wrong change byte", Bytes{0xF0, 0x7D, 0x20, 0x52, 0x26, 0x00, 0x00, 0x00, 0xF7}}));

class ConsoleRequests : public ExtensionTest {};

TEST_F(ConsoleRequests, MeterRequestAndTimeDisplayIntervalReadTheirFirstByteWhole) {
    startHost();
    const Bytes hundred{0x00, 0x64};
    const Bytes whole{0x01, 0x00};
    EXPECT_TRUE(extension->onMeterRequest(hundred.data(), 2));
    EXPECT_EQ(extension->meters().meterInterval, 100);
    EXPECT_EQ(extension->meters().meterCountdown, 100);
    EXPECT_EQ(extension->meters().meterRequestTime, 10000);
    EXPECT_TRUE(extension->meters().metersActive);
    EXPECT_TRUE(extension->onMeterRequest(whole.data(), 2));
    EXPECT_EQ(extension->meters().meterInterval, 128);
    EXPECT_FALSE(extension->onMeterRequest(nullptr, 2));
    EXPECT_TRUE(extension->onTimeDisplayInterval(whole.data(), 2));
    EXPECT_EQ(extension->view().timeTextInterval, 128);
}

// The same hook is called under two time formats. "0:01:02.500" is 62.5 seconds; after the switch
// to seconds, "90" is read as 90 seconds, so the format is looked up for each request and not
// remembered.
TEST_F(ConsoleRequests, LocateTimeReadsTheTextInTheTransportsFormat) {
    startHost();
    linkConsole();
    takeEffects();
    const std::string text = "0:01:02.500";
    Bytes payload{static_cast<uint8_t>(text.size())};
    payload.insert(payload.end(), text.begin(), text.end());
    EXPECT_TRUE(extension->onLocateTime(payload.data(), static_cast<uint32_t>(payload.size())));
    EXPECT_EQ(effectCount("locate time 62.500"), 1u);
    ASSERT_TRUE(host->transport().setTimeFormat(kTimeFormatSeconds));
    const Bytes seconds{2, '9', '0'};
    // The length 3 covers the length byte and the two digits.
    EXPECT_TRUE(extension->onLocateTime(seconds.data(), 3));
    EXPECT_EQ(effectCount("locate time 90.000"), 1u);
}

TEST_F(ConsoleRequests, LocateTimeRefusesNegativeTimesInEveryFormat) {
    startHost();
    linkConsole();
    struct Case {
        int32_t format;
        const char* text;
    };
    // "-1" in bars and beats is the start negated: minus zero.
    const Case cases[] = {{kTimeFormatBarsBeats, "-1"},
                          {kTimeFormatBarsBeats, "-2.1.000"},
                          {kTimeFormatSeconds, "-0"},
                          {kTimeFormatSeconds, "-5"},
                          {kTimeFormatClock, "-0:00:00.000"},
                          {kTimeFormatClock, "-0:00:01.000"},
                          {kTimeFormatTimecode, "-00:00:00:00"},
                          {kTimeFormatSamples, "-48000"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(host->transport().setTimeFormat(c.format));
        const std::string text = c.text;
        Bytes payload{static_cast<uint8_t>(text.size())};
        payload.insert(payload.end(), text.begin(), text.end());
        takeEffects();
        EXPECT_FALSE(extension->onLocateTime(payload.data(), static_cast<uint32_t>(payload.size())))
            << c.format << " " << c.text;
        for (const std::string& line : takeEffects())
            EXPECT_EQ(line.find("locate"), std::string::npos) << c.format << " " << c.text << ": " << line;
    }
    // The start itself is a time like any other.
    ASSERT_TRUE(host->transport().setTimeFormat(kTimeFormatBarsBeats));
    const Bytes start{1, '1'};
    EXPECT_TRUE(extension->onLocateTime(start.data(), 2));
    EXPECT_EQ(effectCount("locate time 0.000"), 1u);
}

// The reset goes through the host's command service, so the hook must report failure when that
// service cannot be had.
TEST_F(ConsoleRequests, MeterResetRunsTheMixersCommand) {
    startHost();
    EXPECT_TRUE(extension->onMeterReset());
    EXPECT_EQ(effectCount(commandEffect("Mixer", "Meters: Reset")), 1u);
    host->withholdService(ICommandService::iid);
    EXPECT_FALSE(extension->onMeterReset());
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
