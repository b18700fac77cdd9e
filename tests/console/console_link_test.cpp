// The console's side of the link against a fake module: hellos, replies,
// reconnection, marker acknowledgements, meter renewal, the module's
// reports and requests, and what the console's actions put on the wire.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/console/link_fixture.h"

namespace Quillet::testing_support::console_tests {

using namespace Quillet::Console;

namespace {

// ---- Hellos and the reply ---------------------------------------------------

TEST_F(LinkFixture, SaysHelloOnConnectAndThenEverySecondOfItsClock) {
    makeLink();
    ASSERT_TRUE(connect());
    EXPECT_EQ(module.hellos, 1);

    // One millisecond short of the interval nothing is due. The clock is moved by the test, so the
    // limit can be checked exactly without waiting.
    advance(999);
    EXPECT_EQ(module.hellos, 1);
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return module.hellos == 2; }));

    // A stalled console (clock jumps 5 s) sends one hello, not a burst.
    advance(5000);
    ASSERT_TRUE(pumpUntil([&] { return module.hellos == 3; }));
    // pumpUntil stops as soon as the third hello is in. Settling gives any further hello time to
    // arrive before the count is checked.
    settle();
    EXPECT_EQ(module.hellos, 3);
    // After the stall the interval counts from the late hello, so the next one is due a full
    // second later.
    advance(1000);
    ASSERT_TRUE(pumpUntil([&] { return module.hellos == 4; }));
}

TEST_F(LinkFixture, LinkStateFollowsTheModulesReplies) {
    makeLink();
    ASSERT_TRUE(connect());
    // Being connected is not enough to be linked: until the first reply the state is
    // AwaitingReply, which differs from the NoReply of a module that has gone quiet.
    EXPECT_EQ(link->linkState(), LinkState::AwaitingReply);

    module.sendHelloReply();
    ASSERT_TRUE(pumpUntil([&] { return link->linkState() == LinkState::Linked; }));
    EXPECT_EQ(link->state().helloReplies, 1u);
    EXPECT_NE(link->statusText().find("linked to 127.0.0.1:"), std::string::npos);

    // Replies stop: after 3 s of the link's clock it says so.
    advance(2999);
    EXPECT_EQ(link->linkState(), LinkState::Linked);
    // The limit is inclusive: at exactly 3000 ms without a reply the state changes, though the
    // connection stays open and one later reply restores it.
    advance(1);
    EXPECT_EQ(link->linkState(), LinkState::NoReply);
    module.sendHelloReply();
    ASSERT_TRUE(pumpUntil([&] { return link->linkState() == LinkState::Linked; }));
}

TEST_F(LinkFixture, HellosCanBeStoppedAndResumed) {
    makeLink();
    ASSERT_TRUE(connect());
    link->setSendHellos(false);
    // Three hello intervals pass and the count stays at the one sent on connecting.
    advance(3000);
    EXPECT_EQ(module.hellos, 1);
    link->setSendHellos(true);
    // The hello goes out without the clock moving again after sending is resumed.
    ASSERT_TRUE(pumpUntil([&] { return module.hellos == 2; }));
}

// ---- Reconnecting -------------------------------------------------------------

TEST_F(LinkFixture, ReconnectsAfterTheModuleDropsIt) {
    makeLink();
    ASSERT_TRUE(connectLinked());
    module.dropConsole();
    ASSERT_TRUE(pumpUntil([&] { return !link->isConnected(); }));
    EXPECT_EQ(link->linkState(), LinkState::Disconnected);
    EXPECT_EQ(link->lastDropReason(), "closed by the module");

    // Not before the reconnect delay of its clock.
    advance(999);
    // The module counts accepted connections, so 1 here means that no second attempt has got
    // through yet.
    EXPECT_EQ(module.accepted, 1);
    advance(1);
    // The second hello belongs to the new connection, which greets the module just as the first
    // one did.
    ASSERT_TRUE(pumpUntil([&] { return module.accepted == 2 && module.hellos == 2; }));
    EXPECT_TRUE(link->isConnected());
    EXPECT_EQ(link->connections(), 2u);
    // A new connection starts with a fresh state: nothing reported yet.
    EXPECT_EQ(link->state().helloReplies, 0u);
}

TEST_F(LinkFixture, KeepsTryingWhileNothingListens) {
    // The port is noted before listening stops, so that the link is pointed at a port where the
    // connection is refused.
    const uint16_t port = module.port();
    module.stopListening();
    makeLink([&](LinkOptions& o) { o.port = port; });
    link->start();
    ASSERT_TRUE(pumpUntil([&] { return link->linkState() == LinkState::Disconnected; }));
    EXPECT_EQ(link->lastDropReason(), "connection refused");
    // No attempt succeeds here, so the module's counters cannot show the retries. They are counted
    // from the link's own notes.
    const auto attempts = [&] { return std::count(notes.begin(), notes.end(), "connecting to " + link->peerText()); };
    EXPECT_EQ(attempts(), 1);
    advance(1000);
    ASSERT_TRUE(pumpUntil([&] { return attempts() == 2; }));
}

TEST_F(LinkFixture, AStoppingConsoleClosesInOrderEvenWithFramesUnread) {
    makeLink();
    ASSERT_TRUE(connect());
    // The module keeps sending; the console has not read any of it when it
    // presses a key and stops at once. A plain close would reset the
    // connection, and a module may then lose the key press.
    for (int i = 0; i < 200; ++i)
        module.sendTimeDisplay("0:00:00.000", 11, i);
    // Nothing is pumped between the key press and the stop, so the press must still be delivered
    // by the closing itself.
    ASSERT_TRUE(link->pressKey(ControlIndex::Stop));
    link->stop();
    ASSERT_TRUE(pumpUntil([&] { return !module.hasConsole(); }));
    EXPECT_EQ(module.keyPresses, std::vector<int>{2});
    // An orderly close means that the module read up to the end of the stream, with the key press
    // before it. Checking both counters tells this apart from a reset that happened to come after
    // the press.
    EXPECT_EQ(module.orderlyCloses, 1);
    EXPECT_EQ(module.resets, 0);
}

TEST_F(LinkFixture, StopEndsTheLinkForGood) {
    makeLink();
    ASSERT_TRUE(connect());
    link->stop();
    // Stopped is a state of its own: a link that is Disconnected tries again after its delay, and
    // this one must not.
    EXPECT_EQ(link->linkState(), LinkState::Stopped);
    ASSERT_TRUE(pumpUntil([&] { return !module.hasConsole(); }));
    // Five seconds cover several reconnect delays, so an attempt left pending by stop() would show
    // as a second accepted connection.
    advance(5000);
    EXPECT_EQ(module.accepted, 1);
    EXPECT_FALSE(link->pressKey(ControlIndex::Record));
}

// ---- Marker list ----------------------------------------------------------------

MarkerRecord wideRecord(int32_t number, const std::string& position, const std::u16string& name) {
    // The name is stored as 16-bit units with the high byte first, the position as plain bytes.
    // Both texts must fit the record's fields, because the copies do not limit their length.
    MarkerRecord r;
    r.number = number;
    std::copy(position.begin(), position.end(), r.positionText);
    r.positionTextLength = static_cast<int32_t>(position.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // For U+266A this writes 0x26 and then 0x6A; for a plain letter the first byte is 0.
        r.name[2 * i] = static_cast<char>(name[i] >> 8);
        r.name[2 * i + 1] = static_cast<char>(name[i] & 0xFF);
    }
    // The length counts bytes, not characters: "Intro" has 5 units and gives 10.
    r.nameLength = static_cast<int32_t>(2 * name.size());
    return r;
}

TEST_F(LinkFixture, AcknowledgesEveryMarkerPageAndKeepsTheList) {
    makeLink();
    ASSERT_TRUE(connectLinked());
    module.sendMarkerListStart();
    MarkerRecordQueue first{wideRecord(0, "00:00:01", u"Intro"), wideRecord(1, "00:00:30", u"Verse \u00e9")};
    ASSERT_TRUE(module.sendMarkerListWide(&first));
    ASSERT_TRUE(pumpUntil([&] { return module.markerAcks == 1; }));
    // An acknowledged page does not finish the list, because another page may follow. Completion
    // waits for the current-marker report sent further down.
    EXPECT_FALSE(link->state().markerListComplete);

    MarkerRecordQueue second{wideRecord(5, "00:01:00", u"Chorus \u266a")};
    ASSERT_TRUE(module.sendMarkerListWide(&second));
    ASSERT_TRUE(pumpUntil([&] { return module.markerAcks == 2; }));
    ASSERT_TRUE(module.sendCurrentMarker(1));
    ASSERT_TRUE(pumpUntil([&] { return link->state().markerListComplete; }));

    const ConsoleState& s = link->state();
    ASSERT_EQ(s.markers.size(), 3u);
    EXPECT_EQ(s.markers[0].name, "Intro");
    // The state holds names as UTF-8, so U+00E9 becomes the bytes C3 A9 and, below, U+266A becomes
    // E2 99 AA.
    EXPECT_EQ(s.markers[1].name, "Verse \xC3\xA9");
    EXPECT_EQ(s.markers[1].positionText, "00:00:30");
    // The third entry has number 5: the number is taken from the record and is not the place in
    // the list.
    EXPECT_EQ(s.markers[2].number, 5);
    EXPECT_EQ(s.markers[2].name, "Chorus \xE2\x99\xAA");
    EXPECT_EQ(s.markerPages, 2u);
    EXPECT_EQ(s.currentMarker, 1);

    // A new list starts over.
    module.sendMarkerListStart();
    ASSERT_TRUE(pumpUntil([&] { return link->state().markers.empty(); }));
    EXPECT_FALSE(link->state().markerListComplete);
}

TEST_F(LinkFixture, AListEndsAfterAPageWithRoomOrWhenNoPageFollowsAFullOne) {
    makeLink();
    ASSERT_TRUE(connectLinked());
    module.sendMarkerListStart();
    // A full page: the module would have put another entry in otherwise.
    MarkerRecordQueue full;
    for (int i = 0; i < 120; ++i)
        full.push_back(wideRecord(i, "0:00:00.000", u"Marker name"));
    ASSERT_TRUE(module.sendMarkerListWide(&full));
    // Sending takes the records that fit out of the queue. Some being left over proves that this
    // page really was full.
    ASSERT_FALSE(full.empty());
    // The periodic current-marker report does not end the list.
    module.sendNoCurrentMarker();
    // The acknowledgement travels to the module and the report to the console, so both are awaited
    // before the time limit is tried.
    ASSERT_TRUE(pumpUntil([&] { return link->state().currentMarkerKnown && module.markerAcks == 1; }));
    // With a full page last, the list would be taken as finished once a second passes after the
    // report. One millisecond less must leave it open for the page that follows.
    advance(999);
    EXPECT_FALSE(link->state().markerListComplete);
    // The rest, on a page with room: complete at the report after it.
    ASSERT_TRUE(module.sendMarkerListWide(&full));
    ASSERT_TRUE(full.empty());
    ASSERT_TRUE(pumpUntil([&] { return module.markerAcks == 2; }));
    // Even after a page with room, the list stays open until the next current-marker report.
    EXPECT_FALSE(link->state().markerListComplete);
    module.sendNoCurrentMarker();
    ASSERT_TRUE(pumpUntil([&] { return link->state().markerListComplete; }));
    // All 120 records arrived over the two pages, with none lost or doubled where the page
    // changed.
    EXPECT_EQ(link->state().markers.size(), 120u);

    // A list that happens to end on a full page completes a second after
    // the report that follows it.
    module.sendMarkerListStart();
    for (int i = 0; i < 120; ++i)
        full.push_back(wideRecord(i, "0:00:00.000", u"Marker name"));
    // The records left in the queue are not sent this time, so the console sees a list whose last
    // page is a full one.
    ASSERT_TRUE(module.sendMarkerListWide(&full));
    module.sendNoCurrentMarker();
    ASSERT_TRUE(pumpUntil([&] { return module.markerAcks == 3 && link->state().currentMarkerKnown; }));
    // Settling makes sure that the list is still open because of the full page, and not because
    // messages are yet to be handled.
    settle();
    EXPECT_FALSE(link->state().markerListComplete);
    advance(1000);
    EXPECT_TRUE(link->state().markerListComplete);
}

TEST_F(LinkFixture, EmptyMarkerListEndsWithNoCurrentMarker) {
    makeLink();
    ASSERT_TRUE(connectLinked());
    module.sendMarkerListStart();
    MarkerRecordQueue none;
    // An empty list still puts one page without records on the wire, and that page is acknowledged
    // like any other.
    ASSERT_TRUE(module.sendMarkerListWide(&none));
    module.sendNoCurrentMarker();
    ASSERT_TRUE(pumpUntil([&] { return link->state().markerListComplete && module.markerAcks == 1; }));
    EXPECT_TRUE(link->state().markers.empty());
    // kNoMarker is a reported value: the module said that no marker is current, which differs from
    // not having reported yet.
    EXPECT_EQ(link->state().currentMarker, kNoMarker);
}

TEST_F(LinkFixture, WithoutAcknowledgementsPagesStayUnconfirmed) {
    makeLink([](LinkOptions& o) { o.acknowledgeMarkers = false; });
    ASSERT_TRUE(connectLinked());
    module.sendMarkerListStart();
    MarkerRecordQueue page{wideRecord(0, "1", u"A")};
    ASSERT_TRUE(module.sendMarkerListWide(&page));
    ASSERT_TRUE(pumpUntil([&] { return link->state().markers.size() == 1; }));
    // The page is already stored at this point. Settling gives a stray acknowledgement time to
    // reach the module before zero is checked.
    settle();
    EXPECT_EQ(module.markerAcks, 0);
}

// ---- Meters -------------------------------------------------------------------------

TEST_F(LinkFixture, RenewsTheMeterRequestWhileMetersAreShown) {
    makeLink();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(link->showMeters(100));
    ASSERT_TRUE(pumpUntil([&] { return module.meterRequests.size() == 1; }));
    EXPECT_EQ(module.meterRequests[0], 100);
    // The byte 0x64 before the closing 0xF7 is the 100 passed to showMeters.
    EXPECT_EQ(module.frames.back(),
              (std::vector<uint8_t>{0xF0, 0x7D, 0x10, 0x52, 0x26, 0x03, 0x40, 0x00, 0x00, 0x64, 0xF7}));

    // The request is repeated every 5000 ms of the link's clock while meters are shown, so at 4999
    // ms the module has still seen one.
    advance(4999);
    EXPECT_EQ(module.meterRequests.size(), 1u);
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return module.meterRequests.size() == 2; }));

    link->hideMeters();
    // This is longer than two renewal periods, so a renewal that hideMeters failed to cancel would
    // be counted.
    advance(12000);
    EXPECT_EQ(module.meterRequests.size(), 2u);
}

TEST_F(LinkFixture, AsksForMetersAgainAfterAReconnect) {
    makeLink();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(link->showMeters(250));
    ASSERT_TRUE(pumpUntil([&] { return module.meterRequests.size() == 1; }));
    module.dropConsole();
    ASSERT_TRUE(pumpUntil([&] { return !link->isConnected(); }));
    // Once the reconnect delay has passed, the link repeats the request by itself; the test does
    // not call showMeters again.
    advance(1000);
    ASSERT_TRUE(pumpUntil([&] { return module.meterRequests.size() == 2; }));
    // The value asked for before the drop is kept by the link and not by the connection.
    EXPECT_EQ(module.meterRequests[1], 250);
}

TEST_F(LinkFixture, MeterLevelsFillTheState) {
    makeLink();
    ASSERT_TRUE(connect());
    int32_t levels[64];
    int32_t second[64];
    // One row rises and the other falls, and the stereo pairs use other values again, so a mix-up
    // between the four arrays shows: at channel 63 the first level is 63 and the second 64.
    for (int i = 0; i < 64; ++i) {
        levels[i] = i;
        second[i] = 127 - i;
    }
    const int32_t stereo[2] = {100, 101};
    const int32_t stereo2[2] = {120, 121};
    ASSERT_TRUE(module.sendMeterLevels(levels, second, 64, stereo, stereo2, 2));
    ASSERT_TRUE(pumpUntil([&] { return link->state().meterFrames == 1; }));
    const ConsoleState& s = link->state();
    EXPECT_EQ(s.meterChannelsReported, 64);
    EXPECT_EQ(s.levels[63], 63);
    EXPECT_EQ(s.secondLevels[0], 127);
    EXPECT_EQ(s.stereoLevels[1], 101);
    EXPECT_EQ(s.stereoSecondLevels[0], 120);

    // A frame that does not add up is refused and changes nothing.
    ASSERT_TRUE(module.sendBytes({0xF0, 0x7D, 0x10, 0x52, 0x26, 0x03, 0x00, 0x00, 0x02, 0x05, 0xF7}));
    // Refused frames have a counter of their own, and the connection carries on after one.
    ASSERT_TRUE(pumpUntil([&] { return link->state().framesRefused == 1; }));
    EXPECT_EQ(link->state().meterFrames, 1u);
    EXPECT_EQ(link->state().levels[0], 0);
}

// ---- The module's other reports and requests ------------------------------------------

TEST_F(LinkFixture, ReportsBecomeTheConsolesState) {
    makeLink();
    ASSERT_TRUE(connect());
    module.sendOwnPeerInfo();
    module.sendLampOn(ControlIndex::Record);
    module.sendLampOff(ControlIndex::Stop);
    module.sendTimeDisplay("00:00:12:05", 11, 12050 & 0x3FFF);
    module.sendRecordingTime("00:01:02", 8);
    module.sendRecordingTimeTotal("00:05:00", 8);
    module.sendRemainingRecordTime("03:55:00", 8);
    module.sendChannelCount(64);
    // This report goes last on purpose. The connection keeps the order, so once currentMarkerKnown
    // is set, the reports before it have been handled too.
    module.sendNoCurrentMarker();
    ASSERT_TRUE(pumpUntil([&] { return link->state().currentMarkerKnown; }));

    const ConsoleState& s = link->state();
    EXPECT_TRUE(s.peerInfoKnown);
    EXPECT_EQ(s.peerInfo[1], 30);
    EXPECT_TRUE(s.lamps[0]);
    EXPECT_TRUE(s.lampKnown[0]);
    // A lamp that is off looks the same as one not reported. lampKnown tells them apart: lamp 2
    // was reported off, and lamp 1 was not reported at all.
    EXPECT_FALSE(s.lamps[2]);
    EXPECT_TRUE(s.lampKnown[2]);
    EXPECT_FALSE(s.lampKnown[1]);
    EXPECT_EQ(s.timeText, "00:00:12:05");
    // 12050 is below 0x3FFF (16383), so the mask keeps it as it is.
    EXPECT_EQ(s.timeValue, 12050 & 0x3FFF);
    EXPECT_EQ(s.recordingTime, "00:01:02");
    EXPECT_EQ(s.recordingTimeTotal, "00:05:00");
    EXPECT_EQ(s.remainingRecordTime, "03:55:00");
    EXPECT_EQ(s.channelCount, 64);
    EXPECT_FALSE(s.markerListComplete); // no list was started
}

TEST_F(LinkFixture, AnswersTheColourTableAndTrackListRequests) {
    makeLink();
    ASSERT_TRUE(connect());
    // Naming a track sends a track list at once, which is why the request below brings the count
    // to 2.
    ASSERT_TRUE(link->setTrack(2, "Bass", 4));
    ASSERT_TRUE(pumpUntil([&] { return module.trackLists == 1; }));

    // These requests come from the module, and the link answers them without any action on the
    // console's side.
    module.sendColourTableRequest();
    module.sendTrackListRequest();
    ASSERT_TRUE(pumpUntil([&] { return module.colourTables == 1 && module.trackLists == 2; }));
    ASSERT_EQ(module.colourEntries.size(), 8u);
    EXPECT_EQ(module.colourEntries[1].index, 1);
    EXPECT_EQ(module.colourEntries[1].red, 0xE8);
    EXPECT_EQ(module.colourEntries[1].green, 0x70);
    EXPECT_EQ(module.colourEntries[1].blue, 0x00);
    // The track named before is sent again.
    ASSERT_EQ(module.trackRequests.size(), 2u);
    EXPECT_EQ(module.trackRequests[1].trackIndex, 2);
    EXPECT_EQ(module.trackRequests[1].colourIndex, 4);
    EXPECT_EQ(std::string(module.trackRequests[1].name), "Bass");
}

// ---- What the console's actions send ------------------------------------------------------

TEST_F(LinkFixture, ActionsGoOutAsTheirMessages) {
    makeLink();
    ASSERT_TRUE(connect());
    EXPECT_TRUE(link->locateToMarker(7));
    EXPECT_TRUE(link->locateToTime("00:01:00:00"));
    EXPECT_TRUE(link->addMarker("Verse \xC3\xA9")); // UTF-8 in, code page 1252 out
    EXPECT_TRUE(link->resetMeters());
    EXPECT_TRUE(link->setTrack(0, "Kick", 1));
    // The track list was sent last, so when it arrives the four messages before it have arrived as
    // well.
    ASSERT_TRUE(pumpUntil([&] { return module.trackLists == 1; }));
    EXPECT_EQ(module.locatedMarkers, std::vector<int32_t>{7});
    EXPECT_EQ(module.locateTimes, std::vector<std::string>{"00:01:00:00"});
    EXPECT_EQ(module.addedMarkers, std::vector<std::string>{"Verse \xE9"});
    EXPECT_EQ(module.meterResets, 1);
    ASSERT_EQ(module.trackRequests.size(), 1u);
    EXPECT_EQ(module.trackRequests[0].nameLength, 4);

    // Refusals: empty texts, out-of-range numbers and tracks.
    EXPECT_FALSE(link->addMarker(""));
    EXPECT_FALSE(link->locateToTime(""));
    // 0x4000 (16384) is one more than 14 bits can hold, the highest such number being 16383.
    EXPECT_FALSE(link->locateToMarker(0x4000));
    // 128 and, below, -1 are the first numbers outside the range 0 to 127. track() answers null
    // for such a number.
    EXPECT_FALSE(link->setTrack(128, "x", 0));
    EXPECT_FALSE(link->setTrack(-1, "x", 0));
    EXPECT_FALSE(link->showMeters(0));
    EXPECT_EQ(link->track(128), nullptr);
}

TEST_F(LinkFixture, TapPressesAndReleasesAfterItsHoldTime) {
    makeLink();
    ASSERT_TRUE(connect());
    ASSERT_TRUE(link->tapKey(ControlIndex::FastForward, 150));
    ASSERT_TRUE(pumpUntil([&] { return module.keyPresses.size() == 1; }));
    // The key counts as held from the press until the release has gone out, so a tap passes
    // through the same state as a key held down by hand.
    EXPECT_TRUE(link->isHeld(ControlIndex::FastForward));
    // The release depends on the link's clock: it is not sent at 149 ms and goes out at 150.
    advance(149);
    EXPECT_TRUE(module.keyReleases.empty());
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return module.keyReleases.size() == 1; }));
    EXPECT_EQ(module.keyPresses[0], 4);
    EXPECT_EQ(module.keyReleases[0], 4);
    EXPECT_FALSE(link->isHeld(ControlIndex::FastForward));
    // KeyPress 4 on the wire, as the console sends it.
    EXPECT_EQ(module.frames[module.frames.size() - 2],
              (std::vector<uint8_t>{0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x44, 0x11, 0xF7}));
}

TEST_F(LinkFixture, FramesSplitAcrossReadsAndJunkBetweenThemAreHandled) {
    makeLink();
    ASSERT_TRUE(connect());
    // Junk, a lamp frame in two pieces, and a time display whose text holds
    // the byte 0xF0.
    ASSERT_TRUE(module.sendBytes({0x01, 0x90, 0xF0, 0x7D, 0x10, 0x52}));
    // The pause lets the console read the first piece alone, so the frame has to be put together
    // from two reads.
    settle(20);
    ASSERT_TRUE(module.sendBytes({0x26, 0x02, 0x05, 0x11, 0xF7}));
    ASSERT_TRUE(module.sendBytes({0xF0, 0x7D, 0x10, 0x52, 0x26, 0x05, 0x00, 0x00, 0x02, 'a', 0xF0, 0x00, 0x01, 0xF7}));
    // The time display was sent last, so the lamp frame before it has been handled by now.
    ASSERT_TRUE(pumpUntil([&] { return link->state().timeKnown; }));
    EXPECT_TRUE(link->state().lamps[5]);
    // The length in the frame says that the text has two bytes, so the 0xF0 inside it must not be
    // taken for the start of a new frame. It is read as the character U+00F0, which is C3 B0 in
    // UTF-8.
    EXPECT_EQ(link->state().timeText, "a\xC3\xB0");
    EXPECT_EQ(link->state().framesRefused, 0u);
    // The two bytes are 0x01 and 0x90. The half frame that followed them is not counted, because
    // it was kept until its rest came.
    EXPECT_EQ(link->state().bytesDropped, 2u) << "the junk before the lamp frame";
}

} // namespace
} // namespace Quillet::testing_support::console_tests
