// HDataStream: the byte ring of the socket objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "tests/vcom/counting_heap.h"
#include "vcom/data_stream.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::HLIB;

namespace {

using Ring = HDataStream<uint8_t>;

// Checks a byte ring by putting bytes in, taking them out and comparing the bytes, the count, the
// free room and both positions with worked values. The helper takes until the ring refuses, so it
// also empties the ring and moves its read position; what has to be seen of a filled ring is
// checked before it runs. Storage comes from heap 0 where only the ring matters, and from a
// counting heap registered as number 4 where ownership matters. The widest test drives two rings
// side by side, one by runs and one by single bytes, and expects no difference between them.
std::vector<uint8_t> drain(Ring& ring) {
    std::vector<uint8_t> bytes;
    uint8_t byte = 0;
    while (ring.take(byte)) {
        bytes.push_back(byte);
    }
    return bytes;
}

TEST(DataStream, NewRingHasNoStorageAndTakesNothing) {
    Ring ring;
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.count(), 0u);
    EXPECT_EQ(ring.freeRoom(), 0u);
    EXPECT_EQ(ring.storageMode(), Ring::kNoOwnStorage);
    EXPECT_FALSE(ring.put(1));
    // Preset to a value the ring never held, so a refused take that still wrote to its argument
    // would show.
    uint8_t byte = 9;
    EXPECT_FALSE(ring.take(byte));
    EXPECT_EQ(byte, 9);
}

TEST(DataStream, RingOfFourKeepsOrderAndWrapsItsPositions) {
    Ring ring;
    ASSERT_TRUE(ring.allocateStorage(0, "HLIB::HDataStream", 4));
    EXPECT_EQ(ring.storageMode(), Ring::kTrackedStorage);
    for (uint8_t b : {1, 2, 3, 4}) {
        EXPECT_TRUE(ring.put(b));
    }
    EXPECT_EQ(ring.writePos(), 0u); // wrapped at the size
    EXPECT_EQ(ring.freeRoom(), 0u);
    EXPECT_FALSE(ring.put(5)); // full: nothing stored
    EXPECT_EQ(drain(ring), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(ring.readPos(), 0u);
    EXPECT_TRUE(ring.put(6));
    EXPECT_TRUE(ring.put(7));
    EXPECT_EQ(ring.writePos(), 2u);
    EXPECT_EQ(drain(ring), (std::vector<uint8_t>{6, 7}));
}

TEST(DataStream, ManyPartialRoundsThroughASmallRingStayInOrder) {
    Ring ring;
    ASSERT_TRUE(ring.allocateStorage(0, "HLIB::HDataStream", 5));
    uint8_t next = 0;
    uint8_t expected = 0;
    for (int round = 0; round < 50; ++round) {
        // Puts cycle through 1 to 5 and takes through 1, 4, 3, 2, so the pair repeats only after
        // 20 rounds and the wrap falls at many different points of a run.
        const int puts = 1 + round % 5;
        // The put inside is asserted, so the loop has to stop at a full ring; such a round just
        // puts fewer bytes.
        for (int i = 0; i < puts && ring.freeRoom() > 0; ++i) {
            ASSERT_TRUE(ring.put(next++));
        }
        const int takes = 1 + (round * 3) % 4;
        uint8_t byte = 0;
        for (int i = 0; i < takes && ring.take(byte); ++i) {
            ASSERT_EQ(byte, expected++) << "round " << round;
        }
        // One counter follows the bytes put and the other the bytes taken, so their difference is
        // what the ring must hold. The subtraction is done in int; the cast to uint8_t keeps it
        // right even if one counter had wrapped past 255.
        ASSERT_EQ(ring.count(), static_cast<uint32_t>(static_cast<uint8_t>(next - expected)));
    }
}

TEST(DataStream, ClearEmptiesButKeepsTheStorage) {
    Ring ring;
    ASSERT_TRUE(ring.allocateStorage(0, "HLIB::HDataStream", 3));
    ring.put(1);
    ring.put(2);
    ring.clear();
    EXPECT_EQ(ring.count(), 0u);
    EXPECT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring.writePos(), 0u);
    EXPECT_EQ(ring.readPos(), 0u);
    EXPECT_TRUE(ring.put(3));
    EXPECT_EQ(drain(ring), (std::vector<uint8_t>{3}));
}

TEST(DataStream, TrackedStorageGoesBackWhenTheRingIsDestroyed) {
    // Declared before the ring, so heap 4 is still registered when the ring's destructor gives the
    // block back.
    RegisteredCountingHeap counting(4);
    {
        Ring ring;
        ASSERT_TRUE(ring.allocateStorage(4, "HLIB::HDataStream", 15000));
        EXPECT_EQ(counting.heap.allocations, 1);
        EXPECT_EQ(counting.heap.lastName, "HLIB::HDataStream");
        EXPECT_EQ(ring.freeRoom(), 15000u);
    }
    EXPECT_EQ(counting.heap.releases, 1);
}

TEST(DataStream, FailedStorageLeavesARingThatTakesNothing) {
    // Zero, and one more than a tracked block can record in its length.
    for (uint32_t size : {0u, kTrackedLengthMax + 1}) {
        Ring ring;
        EXPECT_FALSE(ring.allocateStorage(0, "HLIB::HDataStream", size));
        EXPECT_EQ(ring.size(), 0u);
        EXPECT_EQ(ring.storageMode(), Ring::kNoOwnStorage);
        EXPECT_FALSE(ring.put(1));
    }
    // Here the size is fine and only the heap is at fault: nothing registers number 20.
    Ring onMissingHeap;
    EXPECT_FALSE(onMissingHeap.allocateStorage(20, "HLIB::HDataStream", 10));
    EXPECT_FALSE(onMissingHeap.put(1));
}

TEST(DataStream, AttachedStorageIsNotReleasedByTheRing) {
    // Storage that looks like a block of heap 4: a ring that released it
    // would hand it to the counting heap.
    RegisteredCountingHeap counting(4);
    counting.heap.freeBlocks = false;
    alignas(8) uint8_t block[kTrackedHeaderSize + 2] = {4, 0, 0, 2};
    uint8_t* storage = block + kTrackedHeaderSize;
    {
        Ring ring;
        ring.attachStorage(std::span(storage, 2));
        EXPECT_EQ(ring.storageMode(), Ring::kNoOwnStorage);
        EXPECT_TRUE(ring.put(8));
        EXPECT_EQ(storage[0], 8);
        EXPECT_EQ(ring.freeRoom(), 1u);
    }
    EXPECT_EQ(counting.heap.releases, 0);
}

// Runs in and out of a ring behave exactly as the same bytes put and taken
// one at a time: same bytes, same positions, the same bytes refused when
// full, at every offset around the end of the storage.
TEST(DataStream, RunsMatchSingleBytesAtEveryPositionAroundTheEnd) {
    struct Case {
        uint32_t size;
        uint32_t start; // bytes put and taken first, to move the positions
        uint32_t fill;  // bytes held before the run
        uint32_t putLength;
        uint32_t takeCapacity;
    };
    const Case cases[] = {
        {7, 0, 0, 5, 5},
        {7, 5, 0, 5, 9},
        {7, 6, 0, 7, 7},
        {7, 6, 1, 9, 3},
        {7, 3, 4, 3, 2},
        {7, 2, 7, 1, 7},
        {7, 0, 0, 0, 0},
        {1, 0, 0, 3, 1},
        {15000, 14990, 0, 10000, 10000},
        {15000, 7000, 6000, 10000, 15000},
    };
    for (const Case& c : cases) {
        Ring runs;
        Ring bytes;
        ASSERT_TRUE(runs.allocateStorage(0, "HLIB::HDataStream", c.size));
        ASSERT_TRUE(bytes.allocateStorage(0, "HLIB::HDataStream", c.size));
        std::vector<uint8_t> input(c.start + c.fill + c.putLength);
        for (size_t i = 0; i < input.size(); ++i) {
            input[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        std::vector<uint8_t> scratch(c.start);
        ASSERT_EQ(runs.putRun(std::span<const uint8_t>(input.data(), c.start)), c.start);
        ASSERT_EQ(runs.takeRun(std::span(scratch.data(), c.start)), c.start);
        ASSERT_EQ(runs.putRun(std::span<const uint8_t>(input.data() + c.start, c.fill)), c.fill);
        for (uint32_t i = 0; i < c.start + c.fill; ++i) {
            ASSERT_TRUE(bytes.put(input[i]));
            if (i < c.start) {
                uint8_t ignored = 0;
                ASSERT_TRUE(bytes.take(ignored));
            }
        }
        const uint8_t* run = input.data() + c.start + c.fill;
        const uint32_t stored = runs.putRun(std::span(run, c.putLength));
        uint32_t storedOneByOne = 0;
        while (storedOneByOne < c.putLength && bytes.put(run[storedOneByOne])) {
            ++storedOneByOne;
        }
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " start " << c.start << " fill " << c.fill);
        EXPECT_EQ(stored, storedOneByOne);
        EXPECT_EQ(runs.writePos(), bytes.writePos());
        EXPECT_EQ(runs.count(), bytes.count());

        std::vector<uint8_t> taken(c.takeCapacity + 1, 0xEE);
        const uint32_t got = runs.takeRun(std::span(taken.data(), c.takeCapacity));
        std::vector<uint8_t> expected;
        uint8_t byte = 0;
        while (expected.size() < c.takeCapacity && bytes.take(byte)) {
            expected.push_back(byte);
        }
        ASSERT_EQ(got, expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), taken.begin()));
        EXPECT_EQ(taken[got], 0xEE); // nothing written past what was taken
        EXPECT_EQ(runs.readPos(), bytes.readPos());
        EXPECT_EQ(drain(runs), drain(bytes));
    }
}

TEST(DataStream, RunsIntoARingWithoutStorageMoveNothing) {
    Ring ring;
    const uint8_t data[3] = {1, 2, 3};
    uint8_t out[3] = {9, 9, 9};
    EXPECT_EQ(ring.putRun(std::span(data)), 0u);
    EXPECT_EQ(ring.takeRun(std::span(out)), 0u);
    EXPECT_EQ(out[0], 9);
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
