// The marker list: pages acknowledged by the console or timed out, long and
// empty lists, the current marker.
#include <gtest/gtest.h>

#include <string>

#include "protocol/list_readers.h"
#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

class MarkerList : public ExtensionTest {
protected:
    void startWithMarkers(int32_t count) {
        HostOptions options = defaultOptions();
        options.project.markers = count;
        startHost(options);
    }
    // The records of every MarkerListWide page received so far, in order.
    MarkerRecordQueue receivedRecords() {
        MarkerRecordQueue records;
        for (const ReceivedFrame& page : framesOf("MarkerListWide"))
            EXPECT_TRUE(
                MarkerListWideReader(page.payload.data(), static_cast<uint32_t>(page.payload.size()), &records));
        return records;
    }
    static std::u16string wideName(const MarkerRecord& record) {
        std::u16string name;
        for (int32_t i = 0; i + 1 < record.nameLength; i += 2)
            name += static_cast<char16_t>((static_cast<uint8_t>(record.name[i]) << 8) |
                                          static_cast<uint8_t>(record.name[i + 1]));
        return name;
    }
    void sendAck() { send(rawFrame(0x04, 0x00, 0x01)); }
};

TEST_F(MarkerList, AnAddedMarkerSendsTheListAgainInOnePage) {
    startWithMarkers(8);
    linkConsole();
    sendAck(); // for the full report's page
    host->project()->addMarker(200.0, u"Coda");
    settle();
    ASSERT_TRUE(waitFor([&] { return countOf("MarkerListWide") == 1; })) << describeReceived();
    EXPECT_EQ(countOf("MarkerListStart"), 1u);
    const MarkerRecordQueue records = receivedRecords();
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[0].number, 0);
    EXPECT_EQ(std::string(records[0].positionText, static_cast<size_t>(records[0].positionTextLength)), "0:00:10.000");
    EXPECT_EQ(wideName(records[0]), u"Intro");
    EXPECT_EQ(records[8].number, 8);
    EXPECT_EQ(wideName(records[8]), u"Coda");
    EXPECT_EQ(std::string(records[8].positionText, static_cast<size_t>(records[8].positionTextLength)), "0:03:20.000");
}

TEST_F(MarkerList, PagesWaitForTheAcknowledgementOrFiveSeconds) {
    startWithMarkers(200);
    linkConsole(); // the full report's list: its first page is out
    sendAck();
    // The host reports an edit of a marker: the list is read again.
    const auto edit = makeHostObject<HostEdit>(host->project()->core(), host->project()->marker(1));
    extension->editPerformed(edit.get());
    settle();
    ASSERT_TRUE(waitFor([&] { return countOf("MarkerListWide") == 1; }));
    EXPECT_EQ(countOf("MarkerListStart"), 1u);
    const size_t firstPage = receivedRecords().size();
    ASSERT_GT(firstPage, 10u);
    ASSERT_LT(firstPage, 200u);

    // No acknowledgement: nothing more for 5000 ms.
    advance(4990);
    settle();
    EXPECT_EQ(countOf("MarkerListWide"), 1u);
    advance(20);
    ASSERT_TRUE(waitFor([&] { return countOf("MarkerListWide") == 2; }));

    // Each acknowledgement brings the next page at once.
    size_t pages = 2;
    while (receivedRecords().size() < 200 && pages < 20) {
        sendAck();
        ++pages;
        ASSERT_TRUE(waitFor([&] { return countOf("MarkerListWide") == pages; })) << describeReceived();
    }
    const MarkerRecordQueue records = receivedRecords();
    ASSERT_EQ(records.size(), 200u);
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(records[i].number, static_cast<int32_t>(i));
    EXPECT_EQ(wideName(records[8]), u"Intro (2)");
    // The transfer ends with the current marker.
    ASSERT_TRUE(waitFor([&] { return countOf("NoCurrentMarker") + countOf("CurrentMarker") > 0; }));
    EXPECT_EQ(countOf("MarkerListStart"), 1u);
    EXPECT_FALSE(extension->markerState().sendMarkersPending);
}

TEST_F(MarkerList, AnEmptyListIsAStartAndOnePageWithCountZero) {
    startWithMarkers(0);
    // Connected by hand because linkConsole leaves the frames of the full report out of the
    // counts, and those are the ones looked at here.
    ASSERT_TRUE(console.connect(port));
    send(helloFrame());
    ASSERT_TRUE(waitFor([&] { return countOf("NoCurrentMarker") > 0; })) << describeReceived();
    ASSERT_EQ(countOf("MarkerListStart"), 1u);
    ASSERT_EQ(countOf("MarkerListWide"), 1u);
    EXPECT_EQ(framesOf("MarkerListWide")[0].payload, (std::vector<uint8_t>{0x00, 0x00}));
    // Start, page, then the check, in that order.
    std::vector<std::string> order;
    // The first test takes names that begin with "Marker", the second takes both CurrentMarker and
    // NoCurrentMarker.
    for (const ReceivedFrame& f : frames())
        if (f.message.rfind("Marker", 0) == 0 || f.message.find("CurrentMarker") != std::string::npos)
            order.push_back(f.message);
    // Later checks (every tenth display tick) may have come meanwhile.
    while (order.size() > 3 && order.back() == "NoCurrentMarker")
        order.pop_back();
    EXPECT_EQ(order, (std::vector<std::string>{"MarkerListStart", "MarkerListWide", "NoCurrentMarker"}));
}

TEST_F(MarkerList, CurrentMarkerIsTheNearestAtOrBeforeThePosition) {
    startWithMarkers(8); // at 10, 30, 45 ... s; records numbered from 0
    linkConsole();
    host->transport().locate(15.0);
    settle();
    ASSERT_EQ(countOf("CurrentMarker"), 1u) << describeReceived();
    EXPECT_EQ(framesOf("CurrentMarker")[0].payload, (std::vector<uint8_t>{0x00, 0x00}));
    // The same marker again sends nothing, however often it is checked.
    host->transport().locate(20.0);
    advance(200);
    settle();
    EXPECT_EQ(countOf("CurrentMarker"), 1u);
    host->transport().locate(30.0);
    settle();
    ASSERT_EQ(countOf("CurrentMarker"), 2u);
    EXPECT_EQ(framesOf("CurrentMarker")[1].payload, (std::vector<uint8_t>{0x00, 0x01}));

    // Before the first marker: NoCurrentMarker on every check.
    clearReceived();
    host->transport().locate(5.0);
    advance(300); // display ticks schedule a check every tenth idle pass
    settle();
    EXPECT_GE(countOf("NoCurrentMarker"), 3u);
    EXPECT_EQ(countOf("CurrentMarker"), 0u);
    EXPECT_EQ(extension->markerState().currentMarker, -1);
}

TEST_F(MarkerList, LocateMarkerMovesToTheMarkerOfThatNumber) {
    startWithMarkers(8);
    linkConsole();
    // Takes away the effects recorded so far, so that the counts below start from zero.
    takeEffects();
    EXPECT_TRUE(extension->onLocateMarker(std::vector<uint8_t>{0x00, 0x02}.data(), 2));
    EXPECT_EQ(effectCount("locate marker 45.000"), 1u);
    // No marker has number 80, nor the largest number that two 7-bit bytes can hold. Both messages
    // are accepted without moving the transport, which is why only one effect is found at the end.
    EXPECT_TRUE(extension->onLocateMarker(std::vector<uint8_t>{0x00, 0x50}.data(), 2));
    EXPECT_TRUE(extension->onLocateMarker(std::vector<uint8_t>{0x7F, 0x7F}.data(), 2));
    EXPECT_EQ(takeEffects().size(), 1u);
}

TEST_F(MarkerList, ATimeFormatChangeRewritesThePositionTexts) {
    startWithMarkers(2);
    linkConsole();
    // Acknowledges the page of the full report, so the new list doesn't have to wait for the
    // timeout.
    sendAck();
    ASSERT_TRUE(host->transport().setTimeFormat(kTimeFormatSeconds));
    settle();
    ASSERT_TRUE(waitFor([&] { return countOf("MarkerListWide") == 1; })) << describeReceived();
    const MarkerRecordQueue records = receivedRecords();
    ASSERT_EQ(records.size(), 2u);
    // The second marker lies at 30 s; the default format would have given 0:00:30.000. No marker
    // was edited, so the format change alone caused the new list.
    EXPECT_EQ(std::string(records[1].positionText, static_cast<size_t>(records[1].positionTextLength)), "30.000");
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
