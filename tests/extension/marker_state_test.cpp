// The marker list on its own: pages that wait for the console's
// confirmation or its time-out, a rescan or text refresh that starts the
// list over, a new console, and the current marker.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "extension/marker_state.h"

namespace Quillet {
namespace {

// Records what the sending step sends; each page carries up to perPage
// records, as the page builder takes them from the queue.
class Pages final : public MarkerState::PageSink {
public:
    explicit Pages(size_t perPage) : perPage_(perPage) {}
    void listStart() override { sent.push_back("start"); }
    // Takes up to perPage_ records off the front. Popping them is what moves the transfer on,
    // since the sending ends once the queue is empty. An empty queue still logs a page, with no
    // numbers.
    void page(MarkerRecordQueue& records) override {
        std::ostringstream numbers;
        numbers << "page";
        for (size_t n = 0; n < perPage_ && !records.empty(); ++n) {
            numbers << ' ' << records.front().number;
            records.pop_front();
        }
        sent.push_back(numbers.str());
    }
    std::vector<std::string> sent;

private:
    size_t perPage_;
};

MarkerEntry entry(int32_t number, double position) {
    MarkerEntry e;
    e.record.number = number;
    e.position = position;
    return e;
}

// Runs a whole rescan in order: request, clear, add each entry, finish. The list comes back with
// its rescan over and its sending due, but with nothing sent yet.
MarkerState listOf(const std::vector<MarkerEntry>& entries) {
    MarkerState state;
    state.requestRescan();
    state.clearMarkers();
    for (const MarkerEntry& e : entries)
        state.addMarker(e);
    state.finishRescan();
    return state;
}

TEST(MarkerState, ARescanSendsTheListInPagesThatWaitForTheirConfirmation) {
    MarkerState state = listOf({entry(0, 1), entry(1, 2), entry(2, 3), entry(3, 4), entry(4, 5)});
    EXPECT_FALSE(state.fields().rescanMarkersPending);
    EXPECT_TRUE(state.fields().sendMarkersPending);
    Pages pages(2);
    // Five records at two a page make three pages; the start goes out together with the first.
    state.sendStep(pages);
    EXPECT_EQ(pages.sent, (std::vector<std::string>{"start", "page 0 1"}));
    EXPECT_TRUE(state.fields().markerAwaitingAck);
    EXPECT_EQ(state.fields().markerAckTimeout, MarkerState::kMarkerAckTimeoutMs);
    state.sendStep(pages); // unconfirmed: nothing
    EXPECT_EQ(pages.sent.size(), 2u);
    state.acknowledge();
    EXPECT_FALSE(state.fields().markerAwaitingAck);
    EXPECT_EQ(state.fields().markerAckTimeout, 0);
    state.sendStep(pages);
    state.acknowledge();
    state.sendStep(pages);
    EXPECT_EQ(pages.sent, (std::vector<std::string>{"start", "page 0 1", "page 2 3", "page 4"}));
    // The last page emptied the queue: the sending ends with a check.
    EXPECT_FALSE(state.fields().sendMarkersPending);
    EXPECT_TRUE(state.fields().markerCheckPending);
    // -1 stands for no marker reported, so the next check that finds one reports it.
    EXPECT_EQ(state.fields().currentMarker, -1);
    state.acknowledge();
    state.sendStep(pages);
    EXPECT_EQ(pages.sent.size(), 4u);
}

TEST(MarkerState, AnEmptyListIsAStartAndOnePageInOneStep) {
    MarkerState state = listOf({});
    Pages pages(2);
    // The page finds an empty queue, so the same step also ends the sending without waiting for a
    // confirmation.
    state.sendStep(pages);
    EXPECT_EQ(pages.sent, (std::vector<std::string>{"start", "page"}));
    EXPECT_FALSE(state.fields().sendMarkersPending);
    EXPECT_TRUE(state.fields().markerCheckPending);
}

// The confirmation's time-out: elapsed times and whether a page still waits.
struct TimeoutCase {
    std::vector<int32_t> idleCalls;
    bool awaiting;
    int32_t timeLeft;
};

TEST(MarkerState, TheNextPageGoesWithoutConfirmationAfterFiveSeconds) {
    // The time-out starts at 5000 ms. Split calls add up: 4 * 1000 + 999 leaves 1. Running past
    // the end, as 4999 then 1000 does, stops at 0, and time after it has run out changes nothing.
    const TimeoutCase cases[] = {
        {{}, true, 5000},   {{4999}, true, 1},        {{1000, 1000, 1000, 1000, 999}, true, 1},
        {{5000}, false, 0}, {{4999, 1000}, false, 0}, {{5000, 1000}, false, 0},
    };
    for (const TimeoutCase& c : cases) {
        MarkerState state = listOf({entry(0, 1), entry(1, 2), entry(2, 3)});
        Pages pages(1);
        state.sendStep(pages);
        for (int32_t elapsed : c.idleCalls)
            state.advanceAckTimeout(elapsed);
        EXPECT_EQ(state.fields().markerAwaitingAck, c.awaiting) << c.idleCalls.size();
        EXPECT_EQ(state.fields().markerAckTimeout, c.timeLeft) << c.idleCalls.size();
        state.sendStep(pages);
        // The first step logged the start and one page, which makes two. The second step adds a
        // third entry only if the wait is over.
        EXPECT_EQ(pages.sent.size(), c.awaiting ? 2u : 3u);
    }
}

TEST(MarkerState, ARescanOrTextRefreshDuringSendingStartsTheListOver) {
    for (const bool refresh : {false, true}) {
        MarkerState state = listOf({entry(0, 1), entry(1, 2), entry(2, 3)});
        Pages pages(1);
        state.sendStep(pages);
        state.acknowledge();
        // Records 0 and 1 are now out and 2 is still queued, so going on would send page 2, while
        // starting over sends the start again.
        state.sendStep(pages);
        if (refresh) {
            state.requestTextRefresh();
            state.refreshTexts([](double, char* text) {
                text[0] = 'x';
                return 1;
            });
            EXPECT_FALSE(state.fields().refreshMarkerTextsPending);
            // The last marker has its new length too, so the refresh reached the end of the list.
            EXPECT_EQ(state.fields().markers[2].record.positionTextLength, 1);
        } else {
            state.requestRescan();
            state.clearMarkers();
            state.addMarker(entry(7, 1));
            state.finishRescan();
        }
        // Page 1 still waits for its confirmation; giving it frees the next step to send.
        state.acknowledge();
        state.sendStep(pages);
        const char* again = refresh ? "page 0" : "page 7";
        EXPECT_EQ(pages.sent, (std::vector<std::string>{"start", "page 0", "page 1", "start", again})) << refresh;
    }
}

TEST(MarkerState, ANewConsoleOwesNoConfirmationAndNoSendingIsUnderWay) {
    MarkerState state = listOf({entry(0, 1), entry(1, 2)});
    Pages pages(1);
    state.sendStep(pages);
    // Comes with page 0 unconfirmed and record 1 still queued. Both are dropped, but the markers
    // themselves stay in the list.
    state.startNewLink();
    EXPECT_FALSE(state.fields().markerAwaitingAck);
    EXPECT_EQ(state.fields().markerAckTimeout, 0);
    EXPECT_TRUE(state.fields().markerSendQueue.empty());
    EXPECT_FALSE(state.fields().sendMarkersPending);
    EXPECT_EQ(state.fields().markers.size(), 2u);
}

TEST(MarkerState, ARefreshWhoseTextCallRebuildsTheListStopsAtItsEnd) {
    MarkerState state = listOf({entry(0, 1), entry(1, 2), entry(2, 3)});
    size_t calls = 0;
    // The callback shrinks the list from three entries to one while the refresh walks it. The
    // refresh must compare with the size as it is after the call; with the old size it would go on
    // to entries that are gone.
    state.refreshTexts([&](double, char* text) {
        ++calls;
        // A nested idle call rebuilds the list shorter.
        state.clearMarkers();
        state.addMarker(entry(9, 5));
        text[0] = 'y';
        return 1;
    });
    EXPECT_EQ(calls, 1u);
    ASSERT_EQ(state.fields().markers.size(), 1u);
    // The text lands in the entry that now stands at the index, the one added inside the callback.
    EXPECT_EQ(state.fields().markers[0].record.positionText[0], 'y');
}

// The current marker: the song positions checked in turn and what each
// check tells the console.
struct CurrentCase {
    std::string name;
    std::vector<MarkerEntry> markers;
    std::vector<double> positions;
    std::vector<MarkerState::CurrentReport> reports;
    // The marker's number, not its index: the tie case ends with 3 for the first entry.
    int32_t currentAfter;
};

void PrintTo(const CurrentCase& c, std::ostream* out) { *out << c.name; }

class CurrentMarker : public ::testing::TestWithParam<CurrentCase> {};

TEST_P(CurrentMarker, IsTheNearestAtOrBeforeThePosition) {
    const CurrentCase& c = GetParam();
    // One state serves the whole run of positions, because a report depends on the marker that the
    // check before it left.
    MarkerState state = listOf(c.markers);
    std::vector<MarkerState::CurrentReport> reports;
    for (double now : c.positions)
        reports.push_back(state.checkCurrent(now));
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(state.fields().currentMarker, c.currentAfter);
}

using R = MarkerState::CurrentReport;

INSTANTIATE_TEST_SUITE_P(
    Positions, CurrentMarker,
    ::testing::Values(
        CurrentCase{"BetweenTwo", {entry(0, 10.0), entry(1, 20.0)}, {15.0}, {R::Current}, 0},
        CurrentCase{
            "UnchangedIsNotSentAgain", {entry(0, 10.0), entry(1, 20.0)}, {15.0, 16.0}, {R::Current, R::Unchanged}, 0},
        CurrentCase{"MovesOn", {entry(0, 10.0), entry(1, 20.0)}, {15.0, 20.0}, {R::Current, R::Current}, 1},
        CurrentCase{"BeforeEveryMarkerOnEveryCheck",
                    {entry(0, 10.0), entry(1, 20.0)},
                    {5.0, 5.0},
                    {R::NoCurrent, R::NoCurrent},
                    -1},
        CurrentCase{
            "BackBeforeTheFirst", {entry(0, 10.0)}, {12.0, 5.0, 12.0}, {R::Current, R::NoCurrent, R::Current}, 0},
        CurrentCase{"ATieTakesTheFirstInListOrder", {entry(3, 10.0), entry(4, 10.0)}, {11.0}, {R::Current}, 3},
        CurrentCase{
            "ListOrderNotPositionOrder", {entry(5, 30.0), entry(6, 10.0)}, {35.0, 20.0}, {R::Current, R::Current}, 6},
        CurrentCase{"NoMarkers", {}, {0.0}, {R::NoCurrent}, -1},
        CurrentCase{"APositionThatIsNoNumber", {entry(0, 0.0)}, {std::nan("")}, {R::NoCurrent}, -1}),
    [](const ::testing::TestParamInfo<CurrentCase>& param) { return param.param.name; });

TEST(MarkerState, ACheckIsTakenOnce) {
    MarkerState state;
    EXPECT_FALSE(state.takeCheck());
    state.requestCheck();
    EXPECT_TRUE(state.takeCheck());
    EXPECT_FALSE(state.takeCheck());
}

} // namespace
} // namespace Quillet
