// The list writers' paging and the meter-level writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/frame_format.h"
#include "protocol/list_readers.h"
#include "protocol/list_writers.h"

namespace Quillet::testing_support::protocol_tests {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a marker record from plain values. The copies have no bounds check, so the position and
// name must fit the record's arrays. The number is passed on untested, which lets the tests below
// queue numbers that the writers have to drop.
MarkerRecord markerRecord(int32_t number, const std::string& position, const Bytes& name) {
    MarkerRecord r;
    r.number = number;
    std::copy(position.begin(), position.end(), r.positionText);
    r.positionTextLength = static_cast<int32_t>(position.size());
    std::copy(name.begin(), name.end(), r.name);
    r.nameLength = static_cast<int32_t>(name.size());
    return r;
}

// A name of n big-endian units 'A', 'B', ...
// GCC 12 at -O3 takes the vector's first growth for a write past its end;
// only this function is spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
Bytes wideName(int units) {
    Bytes name;
    // The letters repeat after 26 units, so any unit count is possible and neighbouring units
    // differ, which exposes a name cut or shifted at the wrong place.
    for (int i = 0; i < units; ++i)
        name.insert(name.end(), {0x00, static_cast<uint8_t>('A' + i % 26)});
    return name;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The same for tracks: indices out of range go in unchanged, and the name must fit its array.
TrackRequest trackRequest(int32_t track, int32_t colour, const std::string& name) {
    TrackRequest r;
    r.trackIndex = track;
    r.colourIndex = colour;
    std::copy(name.begin(), name.end(), r.name);
    r.nameLength = static_cast<int32_t>(name.size());
    return r;
}

// Runs one of the two marker writers and returns the page it wrote. The queue is passed by
// reference because the writer removes the records it handled, and the tests look at what is left.
Bytes write(bool (*writer)(MarkerRecordQueue*, uint8_t*, uint32_t, uint32_t*), MarkerRecordQueue& queue,
            uint32_t capacity) {
    // The fill value makes a byte that was counted but not written stand out in the comparisons.
    Bytes out(capacity, 0xEE);
    uint32_t written = 0;
    EXPECT_TRUE(writer(&queue, out.data(), capacity, &written));
    // Strictly less: a page leaves at least one byte of the capacity free for the frame's end
    // byte.
    EXPECT_LT(written, capacity);
    out.resize(written);
    return out;
}

TEST(MarkerListWideWriter, OneRecordPage) {
    // The stored name 00 41 travels as the three bytes 41 00 00, lowest 7 bits first, hence the
    // name length 3 in the page.
    MarkerRecordQueue queue = {markerRecord(2, "1", {0x00, 0x41})};
    EXPECT_EQ(write(MarkerListWideWriter, queue, kPayloadCapacity),
              (Bytes{0x00, 0x01, 0x00, 0x02, 0x01, 0x31, 0x03, 0x41, 0x00, 0x00}));
    EXPECT_TRUE(queue.empty());
}

// An empty queue is a success, not an error, and still gives a page that holds its two-byte count.
TEST(MarkerListWideWriter, EmptyQueueGivesCountZero) {
    MarkerRecordQueue queue;
    EXPECT_EQ(write(MarkerListWideWriter, queue, kPayloadCapacity), (Bytes{0x00, 0x00}));
}

TEST(MarkerListWideWriter, NumbersThatDoNotFitAreDropped) {
    // Numbers travel as 14 bits, so 0x3FFF is the largest that fits. The other three leave the
    // queue without being written and are not counted: the page says 2. If they stayed at the
    // front they would block the records behind them.
    MarkerRecordQueue queue = {markerRecord(0x8000, "", {}), markerRecord(-1, "", {}), markerRecord(0x4000, "", {}),
                               markerRecord(0x3FFF, "", {}), markerRecord(5, "", {})};
    EXPECT_EQ(write(MarkerListWideWriter, queue, kPayloadCapacity),
              (Bytes{0x00, 0x02, 0x7F, 0x7F, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00}));
    EXPECT_TRUE(queue.empty());
}

// Each record below takes 2 + 1 + 1 + 1 + 3 = 8 bytes; its fit test asks for
// pos + 1 + 3 + 4 < capacity.
TEST(MarkerListWideWriter, ARecordThatDoesNotFitStaysQueued) {
    MarkerRecordQueue queue = {markerRecord(1, "a", wideName(1)), markerRecord(2, "b", wideName(1)),
                               markerRecord(3, "c", wideName(1))};
    // This is 19. The first record is tested at position 2, 2 + 8 = 10, and the second at 10, 10 +
    // 8 = 18 < 19; the third would need 26.
    const uint32_t capacity = 2 + 8 + 8 + 1; // room for two and the end byte
    const Bytes page = write(MarkerListWideWriter, queue, capacity);
    ASSERT_EQ(page.size(), 18u);
    EXPECT_EQ(page[0], 0x00);
    EXPECT_EQ(page[1], 0x02);
    // The record that found no room stays at the front, ready for a further call with a new page.
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.front().number, 3);

    // one byte less and the second record no longer fits
    MarkerRecordQueue again = {markerRecord(1, "a", wideName(1)), markerRecord(2, "b", wideName(1))};
    // With capacity 18 the test for the second record is 18 < 18 and fails, so the page ends after
    // 2 + 8 = 10 bytes.
    EXPECT_EQ(write(MarkerListWideWriter, again, capacity - 1).size(), 10u);
    EXPECT_EQ(again.size(), 1u);
}

TEST(MarkerListWideWriter, NamesAreCutAt42UnitsAndTextsMasked) {
    // 63 units are more than the writer sends. 42 units take 126 bytes on the wire; a 43rd would
    // make 129, which no longer fits a 7-bit length byte.
    const Bytes longName = wideName(63);
    MarkerRecordQueue queue = {markerRecord(1, "\xB1", longName)};
    const Bytes page = write(MarkerListWideWriter, queue, kPayloadCapacity);
    // Count, number, position length with its one character, name length, and the name.
    ASSERT_EQ(page.size(), 2u + 2 + 2 + 1 + 126);
    EXPECT_EQ(page[5], 0x31); // 0xB1 & 0x7F
    EXPECT_EQ(page[6], 126);  // 42 units
    // Reads the page back to show that the shortened name is still well formed for the reader.
    MarkerRecordQueue read;
    ASSERT_TRUE(MarkerListWideReader(page.data(), static_cast<uint32_t>(page.size()), &read));
    ASSERT_EQ(read.size(), 1u);
    // 42 units of two bytes are the first 84 bytes of the stored name.
    EXPECT_EQ(Bytes(read[0].name, read[0].name + read[0].nameLength), Bytes(longName.begin(), longName.begin() + 84));
}

TEST(MarkerListWriter, EntriesAndFitTest) {
    // Name bytes lose their high bit in this list: 0xC2 & 0x7F is 0x42.
    MarkerRecordQueue queue = {markerRecord(7, "2", {'A', 0xC2})};
    EXPECT_EQ(write(MarkerListWriter, queue, kPayloadCapacity),
              (Bytes{0x00, 0x01, 0x00, 0x07, 0x01, 0x32, 0x02, 0x41, 0x42}));

    // entry of 2 + 2 + 3 = 7 bytes: fits when pos + 3 + 1 + 4 < capacity
    MarkerRecordQueue tight = {markerRecord(1, "a", {'x', 'y'})};
    // Two count bytes and the seven of the entry make 9, which leaves one of the 10 for the end
    // byte.
    EXPECT_EQ(write(MarkerListWriter, tight, 10).size(), 9u);
    MarkerRecordQueue tooTight = {markerRecord(1, "a", {'x', 'y'})};
    // One byte less and the entry stays queued. The call still succeeds, with a page whose count
    // is zero.
    EXPECT_EQ(write(MarkerListWriter, tooTight, 9), (Bytes{0x00, 0x00}));
    EXPECT_EQ(tooTight.size(), 1u);
}

TEST(TrackListWriter, EntriesDropsAndFitTest) {
    // The tracks 128 and -1 do not fit a 7-bit index and are dropped. The name with 0xF7 is
    // dropped too, since that value is the frame's end byte and these names are sent unmasked.
    TrackRequestQueue queue = {trackRequest(5, 3, "A"), trackRequest(128, 0, "x"), trackRequest(-1, 0, "x"),
                               trackRequest(1, 0x85, "\xE9"), trackRequest(2, 0, "a\xF7")};
    Bytes out(64);
    uint32_t written = 0;
    ASSERT_TRUE(TrackListWriter(&queue, out.data(), 64, &written));
    out.resize(written);
    // colour index & 0x7F, name bytes unchanged; the name holding 0xF7 is dropped
    EXPECT_EQ(out, (Bytes{0x02, 0x05, 0x03, 0x01, 0x41, 0x01, 0x05, 0x01, 0xE9}));
    EXPECT_TRUE(queue.empty());

    // entries of 3 + 2 bytes: the second fits when 6 + 2 + 3 < capacity
    TrackRequestQueue tight = {trackRequest(1, 1, "ab"), trackRequest(2, 2, "cd")};
    ASSERT_TRUE(TrackListWriter(&tight, out.data(), 12, &written));
    EXPECT_EQ(written, 11u);
    EXPECT_TRUE(tight.empty());
    // With capacity 11 the second entry would end at 6 + 5 = 11, which leaves no end byte, so the
    // page stops after 1 + 5 = 6 bytes.
    TrackRequestQueue tighter = {trackRequest(1, 1, "ab"), trackRequest(2, 2, "cd")};
    ASSERT_TRUE(TrackListWriter(&tighter, out.data(), 11, &written));
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(out[0], 1);
    // The track that was written is gone, the one that did not fit remains.
    ASSERT_EQ(tighter.size(), 1u);
    EXPECT_EQ(tighter.front().trackIndex, 2);
}

TEST(ColourTableWriter, EntriesAndDrops) {
    // The second entry is dropped for its index, 128, and the third for its red value, 0x4000,
    // which needs 15 bits. 0x3FFF still fits and is sent as 7F 7F.
    ColourEntryQueue list = {{1, 255, 0, 0}, {128, 1, 1, 1}, {2, 0x4000, 0, 0}, {3, 0, 0x3FFF, 7}};
    Bytes out(64);
    uint32_t written = 0;
    ASSERT_TRUE(ColourTableWriter(&list, out.data(), 64, &written));
    out.resize(written);
    EXPECT_EQ(out, (Bytes{0x02, 0x01, 0x01, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x7F, 0x7F, 0x00, 0x07}));
}

TEST(ListWriters, RefuseMissingArgumentsAndNoRoomForTheCount) {
    MarkerRecordQueue markers;
    TrackRequestQueue tracks;
    ColourEntryQueue colours;
    uint8_t out[8];
    uint32_t written = 0;
    EXPECT_FALSE(MarkerListWideWriter(nullptr, out, 8, &written));
    EXPECT_FALSE(MarkerListWideWriter(&markers, nullptr, 8, &written));
    EXPECT_FALSE(MarkerListWideWriter(&markers, out, 8, nullptr));
    EXPECT_FALSE(MarkerListWideWriter(&markers, out, 2, &written)); // no byte left for the end
    // An empty marker page needs three bytes of capacity, two for the count and one for the end
    // byte.
    EXPECT_TRUE(MarkerListWideWriter(&markers, out, 3, &written));
    EXPECT_FALSE(MarkerListWriter(&markers, out, 2, &written));
    EXPECT_FALSE(TrackListWriter(&tracks, out, 1, &written));
    // Lists with a one-byte count manage with two.
    EXPECT_TRUE(TrackListWriter(&tracks, out, 2, &written));
    EXPECT_FALSE(ColourTableWriter(&colours, out, 1, &written));
    EXPECT_FALSE(ColourTableWriter(nullptr, out, 8, &written));
}

// A one-byte count carries at most 127 entries; the rest waits for the next
// page even when there is room.
TEST(ListWriters, OneByteCountsStopAt127Entries) {
    // A default track request passes the writer's checks and takes three bytes: track, colour and
    // a name length of zero.
    TrackRequestQueue tracks(300);
    Bytes out(kPayloadCapacity);
    uint32_t written = 0;
    ASSERT_TRUE(TrackListWriter(&tracks, out.data(), kPayloadCapacity, &written));
    EXPECT_EQ(out[0], 127);
    // 1 + 381 = 382 bytes, well inside the capacity, so the count was the limit and not the room.
    EXPECT_EQ(written, 1u + 127 * 3);
    // The other 173 stay queued for later calls.
    EXPECT_EQ(tracks.size(), 300u - 127);

    ColourEntryQueue colours(200);
    ASSERT_TRUE(ColourTableWriter(&colours, out.data(), kPayloadCapacity, &written));
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(colours.size(), 200u - 127);
}

// One pair of counts and a capacity; the level arrays are the same for all cases.
struct MeterCase {
    const char* label;
    int32_t count, stereoCount;
    uint32_t capacity;
    bool ok;
};

// Layout: the channel count, the channels as interleaved pairs from the first two arrays, the
// stereo count, and the stereo pairs in the same way.
TEST(MeterLevelsWriter, LayoutAndLimits) {
    std::vector<int32_t> levels(127), levels2(127), stereo(127), stereo2(127);
    for (int i = 0; i < 127; ++i) {
        levels[i] = i;
        // 200 & 0x7F is 72, or 0x48, and 201 gives 0x49, as the expected bytes show.
        levels2[i] = 200 + i; // only the low 7 bits travel
        // -1 has all bits set, so its low 7 bits are 0x7F: a negative level is masked, not
        // refused.
        stereo[i] = -1;
        stereo2[i] = 127 - i;
    }
    Bytes out(kPayloadCapacity);
    uint32_t written = 0;
    ASSERT_TRUE(MeterLevelsWriter(levels.data(), levels2.data(), 2, stereo.data(), stereo2.data(), 1, out.data(),
                                  kPayloadCapacity, &written));
    out.resize(written);
    EXPECT_EQ(out, (Bytes{0x02, 0x00, 0x01, 0x48, 0x49, 0x01, 0x7F, 0x7F}));

    // Both counts must be from 1 to 127. The arrays hold 127 elements, so a count of 128 has to be
    // refused before the levels are read. Two channels and one stereo pair take 2 + 4 + 2 = 8
    // bytes, so capacity 9 passes and 8 fails for want of the end byte.
    const MeterCase cases[] = {
        {"64 and 2", 64, 2, kPayloadCapacity, true},
        {"127 and 127", 127, 127, kPayloadCapacity, true},
        {"count 0", 0, 2, kPayloadCapacity, false},
        {"stereo count 0", 64, 0, kPayloadCapacity, false},
        {"count 128", 128, 2, kPayloadCapacity, false},
        {"negative stereo count", 1, -1, kPayloadCapacity, false},
        {"capacity 1", 1, 1, 1, false},
        {"exact fit with the end byte", 2, 1, 2 + 4 + 2 + 1, true},
        {"one byte short", 2, 1, 2 + 4 + 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes buffer(kPayloadCapacity);
        EXPECT_EQ(MeterLevelsWriter(levels.data(), levels2.data(), c.count, stereo.data(), stereo2.data(),
                                    c.stereoCount, buffer.data(), c.capacity, &written),
                  c.ok);
        if (c.ok) {
            // Compared just on success, as a refused call is not required to set the length.
            EXPECT_EQ(written, 2u + 2 * static_cast<uint32_t>(c.count) + 2 * static_cast<uint32_t>(c.stereoCount));
        }
    }
    // In these three calls one pointer is null while counts of 1 and a capacity of 64 are
    // acceptable, so the null pointer is the reason for the refusal.
    EXPECT_FALSE(
        MeterLevelsWriter(nullptr, levels2.data(), 1, stereo.data(), stereo2.data(), 1, out.data(), 64, &written));
    EXPECT_FALSE(
        MeterLevelsWriter(levels.data(), levels2.data(), 1, stereo.data(), nullptr, 1, out.data(), 64, &written));
    EXPECT_FALSE(
        MeterLevelsWriter(levels.data(), levels2.data(), 1, stereo.data(), stereo2.data(), 1, nullptr, 64, &written));
}

} // namespace
} // namespace Quillet::testing_support::protocol_tests
