// The readers of the list payloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/list_readers.h"
#include "tests/protocol/frame_vectors.h"

namespace Quillet::testing_support::protocol_tests {
namespace {

// Feeds raw payloads, without frame header or end byte, to the readers for track lists, colour
// tables and both kinds of marker list. A reader takes a pointer, a length and a queue, appends
// the decoded entries and returns whether the payload was well formed. The tests are tables of
// cases, and a refused payload must leave the queue as it was, even when its first entries were
// complete. Separate tests cover over-long names, which are shortened while the reading goes on at
// the right byte, and missing arguments.
uint32_t size32(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

// The fields of a decoded track that are compared, with the name as a std::string in place of a
// buffer and a length.
struct TrackExpect {
    int32_t track, colour;
    std::string name;
};

struct TrackCase {
    const char* label;
    Bytes payload;
    bool ok;
    // Stays empty for refused payloads, so the size check also proves that nothing was added.
    std::vector<TrackExpect> entries; // appended on success
};

// Starts from a queue that already holds an entry, to show that the reader appends and does not
// clear, whether it succeeds or fails.
TEST(TrackListReader, Cases) {
    // Layout: a count byte, then per entry the track, the colour, the name length and the name. In
    // the first case 02 is the count, 05 03 01 41 is track 5 in colour 3 named "A", and 06 00 00
    // is an unnamed track 6. Track and colour keep all 8 bits, so 0x85 stays 0x85. The entries
    // must end exactly at the last byte: too few entries and a trailing byte are both refused.
    const TrackCase cases[] = {
        {"two entries, the second unnamed",
         {0x02, 0x05, 0x03, 0x01, 0x41, 0x06, 0x00, 0x00},
         true,
         {{5, 3, "A"}, {6, 0, ""}}},
        {"empty list", {0x00}, true, {}},
        {"indices taken whole", {0x01, 0x85, 0xC8, 0x00}, true, {{0x85, 0xC8, ""}}},
        {"count 2, one entry", {0x02, 0x05, 0x03, 0x01, 0x41}, false, {}},
        {"head bytes cut", {0x01, 0x05, 0x03}, false, {}},
        {"name past end", {0x01, 0x05, 0x03, 0x04, 0x41, 0x42}, false, {}},
        {"trailing byte", {0x01, 0x05, 0x03, 0x00, 0x00}, false, {}},
        {"count without entries", {0x03}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TrackRequestQueue queue(1); // an entry that was there before
        queue[0].trackIndex = 99;
        EXPECT_EQ(TrackListReader(c.payload.data(), size32(c.payload), &queue), c.ok);
        // An ASSERT, because the loop below indexes up to this size. For a refused payload it
        // demands just the old entry.
        ASSERT_EQ(queue.size(), 1 + c.entries.size());
        EXPECT_EQ(queue[0].trackIndex, 99);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const TrackRequest& r = queue[1 + i];
            EXPECT_EQ(r.trackIndex, c.entries[i].track);
            EXPECT_EQ(r.colourIndex, c.entries[i].colour);
            // Built from the stored length, so a wrong nameLength shows here even if the bytes are
            // right.
            EXPECT_EQ(std::string(r.name, static_cast<size_t>(r.nameLength)), c.entries[i].name);
            // The reader must also terminate the name, as other code may take it for a C string.
            EXPECT_EQ(r.name[r.nameLength], '\0');
        }
    }
}

TEST(TrackListReader, LongNameKeeps127BytesAndReadsOn) {
    // Count 2, then track 1 in colour 2 with a 200-byte name, then track 3 in colour 4 named "z".
    const Bytes payload = concat({{0x02, 0x01, 0x02, 200}, repeated('n', 200), {0x03, 0x04, 0x01, 'z'}});
    TrackRequestQueue queue;
    ASSERT_TRUE(TrackListReader(payload.data(), size32(payload), &queue));
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].nameLength, 127);
    // Reads up to the terminator, so it also proves that a zero follows the 127 kept bytes.
    EXPECT_EQ(std::string(queue[0].name), std::string(127, 'n'));
    // Correct only if the reader skipped all 200 name bytes. Going on after the 127 kept ones
    // would take an 'n' for the track.
    EXPECT_EQ(queue[1].trackIndex, 3);
    EXPECT_EQ(std::string(queue[1].name), "z");
}

TEST(TrackListReader, MissingInputIsRefused) {
    // This is a valid empty list when read with length 1, so the refusals below come from the
    // missing argument and not from the content.
    const uint8_t payload[] = {0x00};
    TrackRequestQueue queue;
    EXPECT_FALSE(TrackListReader(nullptr, 1, &queue));
    EXPECT_FALSE(TrackListReader(payload, 0, &queue));
    EXPECT_FALSE(TrackListReader(payload, 1, nullptr));
    EXPECT_TRUE(queue.empty());
}

// A case for the colour table. Its entries are compared in the reader's own type, since it holds
// no text buffers.
struct ColourCase {
    const char* label;
    Bytes payload;
    bool ok;
    std::vector<ColourEntry> entries;
};

TEST(ColourTableReader, Cases) {
    // Seven bytes per entry: the index, then red, green and blue as two 7-bit bytes each, high
    // part first. Here red is 01 7F, that is 1 * 128 + 127 = 255.
    const Bytes red = {0x01, 0x01, 0x7F, 0x00, 0x00, 0x00, 0x00};
    const Bytes green = {0x02, 0x00, 0x00, 0x01, 0x7F, 0x00, 0x00};
    // The count is an upper bound: 3 with two entries passes, 1 with two entries does not. A count
    // above zero with no entry bytes is refused as well. A cut entry refuses the whole payload,
    // including the complete one before it. In the last case FF FF gives 0x3FFF and 80 81 gives 1,
    // because the high bits of colour bytes are dropped, while the index 0x85 is kept whole.
    const ColourCase cases[] = {
        {"count 3, two entries", concat({{0x03}, red, green}), true, {{1, 255, 0, 0}, {2, 0, 255, 0}}},
        {"count 2, two entries", concat({{0x02}, red, green}), true, {{1, 255, 0, 0}, {2, 0, 255, 0}}},
        {"count 1, two entries", concat({{0x01}, red, green}), false, {}},
        {"empty", {0x00}, true, {}},
        {"count without any entry byte", {0x02}, false, {}},
        {"partial entry", concat({{0x02}, red, {0x02, 0x00}}), false, {}},
        {"both bytes masked", {0x01, 0x85, 0xFF, 0xFF, 0x80, 0x81, 0x00, 0x01}, true, {{0x85, 0x3FFF, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ColourEntryQueue list;
        EXPECT_EQ(ColourTableReader(c.payload.data(), size32(c.payload), &list), c.ok);
        ASSERT_EQ(list.size(), c.entries.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].index, c.entries[i].index);
            EXPECT_EQ(list[i].red, c.entries[i].red);
            EXPECT_EQ(list[i].green, c.entries[i].green);
            EXPECT_EQ(list[i].blue, c.entries[i].blue);
        }
    }
    ColourEntryQueue list;
    EXPECT_FALSE(ColourTableReader(red.data(), 0, &list));
    EXPECT_FALSE(ColourTableReader(red.data(), size32(red), nullptr));
}

// The name is held as bytes because a wide name contains zero bytes, such as 00 41 for 'A'.
struct MarkerExpect {
    int32_t number;
    std::string position;
    Bytes name;
};

struct MarkerCase {
    const char* label;
    // Chooses the wide reader and its matching well-formedness check.
    bool wide;
    Bytes payload;
    bool ok;
    std::vector<MarkerExpect> entries;
};

TEST(MarkerListReaders, Cases) {
    // Both kinds begin with a two-byte count; an entry has a two-byte number, a position length
    // and text, and a name length and name. Number bytes lose their high bit: 81 82 is 1 * 128 + 2
    // = 130. In the wide kind the name length counts bytes, three per unit, lowest 7 bits first.
    // So 69 01 00 is 0x69 + 0x80 = 0x00E9, and 00 00 7E gives 0x8000, as just two bits of the
    // third byte fit into 16. With length 4 the one unit is decoded and the fourth byte skipped.
    const MarkerCase cases[] = {
        {"8-bit, one entry",
         false,
         {0x00, 0x01, 0x00, 0x07, 0x01, 0x32, 0x02, 0x41, 0x42},
         true,
         {{7, "2", {0x41, 0x42}}}},
        {"8-bit, numbers masked", false, {0x80, 0x81, 0x81, 0x82, 0x00, 0x00}, true, {{130, "", {}}}},
        {"8-bit, empty", false, {0x00, 0x00}, true, {}},
        {"8-bit, count above entries", false, {0x00, 0x02, 0x00, 0x07, 0x00, 0x00}, false, {}},
        {"8-bit, number cut", false, {0x00, 0x01, 0x00}, false, {}},
        {"8-bit, position past end", false, {0x00, 0x01, 0x00, 0x07, 0x05, 0x31}, false, {}},
        {"wide page",
         true,
         {0x00, 0x01, 0x00, 0x02, 0x01, 0x31, 0x03, 0x41, 0x00, 0x00},
         true,
         {{2, "1", {0x00, 0x41}}}},
        {"wide, two units",
         true,
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x69, 0x01, 0x00, 0x00, 0x00, 0x7E},
         true,
         {{0, "", {0x00, 0xE9, 0x80, 0x00}}}},
        {"wide, odd byte of w ignored",
         true,
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x41, 0x00, 0x00, 0x55},
         true,
         {{0, "", {0x00, 0x41}}}},
        {"wide, units past end", true, {0x00, 0x01, 0x00, 0x02, 0x00, 0x06, 0x41, 0x00, 0x00}, false, {}},
        {"wide, w missing", true, {0x00, 0x01, 0x00, 0x02, 0x00}, false, {}},
        {"wide, trailing byte", true, {0x00, 0x00, 0x00}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MarkerRecordQueue queue;
        // Both readers have the same signature, so one pointer can stand for either.
        const auto reader = c.wide ? MarkerListWideReader : MarkerListReader;
        EXPECT_EQ(reader(c.payload.data(), size32(c.payload), &queue), c.ok);
        // The check works on the payload alone and has to agree with the reader's result, so a
        // change to one needs the same change in the other.
        EXPECT_EQ((c.wide ? isWellFormedMarkerListWide : isWellFormedMarkerList)(c.payload), c.ok);
        ASSERT_EQ(queue.size(), c.entries.size());
        for (size_t i = 0; i < queue.size(); ++i) {
            EXPECT_EQ(queue[i].number, c.entries[i].number);
            EXPECT_EQ(std::string(queue[i].positionText, static_cast<size_t>(queue[i].positionTextLength)),
                      c.entries[i].position);
            EXPECT_EQ(Bytes(queue[i].name, queue[i].name + queue[i].nameLength), c.entries[i].name);
        }
    }
}

// w can promise up to 85 units; at most 63 are kept and all w bytes are
// consumed, so the entry after it is still read.
TEST(MarkerListReaders, WideNameKeepsAtMost63Units) {
    // Count 2, number 1, an empty position and a name length of 255, which is 85 units of three
    // bytes.
    Bytes payload = {0x00, 0x02, 0x00, 0x01, 0x00, 255};
    for (int i = 0; i < 85; ++i)
        payload.insert(payload.end(), {0x42, 0x00, 0x00});
    // The second record: number 2, empty position, empty name.
    payload.insert(payload.end(), {0x00, 0x02, 0x00, 0x00});
    MarkerRecordQueue queue;
    ASSERT_TRUE(MarkerListWideReader(payload.data(), size32(payload), &queue));
    ASSERT_EQ(queue.size(), 2u);
    // 63 units of two bytes each.
    EXPECT_EQ(queue[0].nameLength, 126);
    // The last kept unit, 0x0042, with its high byte first.
    EXPECT_EQ(queue[0].name[124], 0x00);
    EXPECT_EQ(queue[0].name[125], 0x42);
    // Reading on after the 63 kept units, at 189 bytes, would find name bytes here instead of the
    // number 2.
    EXPECT_EQ(queue[1].number, 2);
}

} // namespace
} // namespace Quillet::testing_support::protocol_tests
