// Tracked blocks, the heap registry and the heap log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/vcom/counting_heap.h"
#include "vcom/heap_log_format.h"
#include "vcom/heap_manager.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::HLIB;

namespace {

// Exercises tracked blocks, the registry that maps heap numbers to heaps, and the heap log. A
// tracked block has an 8-byte header just before the pointer that callers get, and this helper
// steps back to it so that tests can read it. The header's first byte decides which heap a release
// goes to, so most block tests check what was written there and then what the release made of it.
// Registry entries and log switches are shared by all tests in the process, so a test that changes
// one puts it back.
const uint8_t* headerOf(const void* data) { return static_cast<const uint8_t*>(data) - kTrackedHeaderSize; }

TEST(TrackedBlock, CarriesHeapAndBigEndianLengthAndZeroedData) {
    auto* data = static_cast<uint8_t*>(allocateTracked(0, "test", 10000));
    ASSERT_NE(data, nullptr);
    // 10000 is 0x002710, so the length bytes are 00 27 10, after heap number 0 and before four
    // zero bytes.
    const uint8_t expectedHeader[8] = {0, 0x00, 0x27, 0x10, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(headerOf(data), expectedHeader, 8), 0);
    EXPECT_EQ(trackedLength(data), 10000u);
    for (uint32_t i = 0; i < 10000; ++i) {
        ASSERT_EQ(data[i], 0) << i;
    }
    EXPECT_EQ(releaseTracked(data), kHeapOk);
}

TEST(TrackedBlock, LargestLengthFillsAllThreeLengthBytes) {
    // The largest length that three bytes can hold; one more would have no place in the header.
    void* data = allocateTracked(0, "largest", kTrackedLengthMax);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(headerOf(data)[1], 0xFF);
    EXPECT_EQ(headerOf(data)[2], 0xFF);
    EXPECT_EQ(headerOf(data)[3], 0xFF);
    EXPECT_EQ(releaseTracked(data), kHeapOk);
}

TEST(TrackedBlock, InvalidHeapsAndLengthsGiveNull) {
    struct Case {
        uint8_t heap;
        uint32_t length;
    };
    // The length 0xFFFFFFFF would wrap to 7 if the 8 header bytes were added in 32 bits. Heaps 32
    // and 255 lie outside the registry, while 5 is a valid number with no heap behind it.
    const Case cases[] = {{0, 0}, {0, kTrackedLengthMax + 1}, {0, 0xFFFFFFFFu}, {32, 16}, {255, 16}, {5, 16}};
    for (const Case& c : cases) {
        EXPECT_EQ(allocateTracked(c.heap, "bad", c.length), nullptr) << int(c.heap) << " " << c.length;
    }
}

TEST(TrackedBlock, ReleaseRefusesNullAndUnregisteredHeaps) {
    EXPECT_EQ(releaseTracked(nullptr), kHeapFailed);
    // A block whose header names heap 7, where nothing is registered: it
    // must not be handed to any heap (it lives on the stack).
    alignas(8) uint8_t fake[16] = {7, 0, 0, 8};
    EXPECT_EQ(releaseTracked(fake + kTrackedHeaderSize), kHeapFailed);
    EXPECT_EQ(releaseTrackedArray(reinterpret_cast<uint64_t*>(fake + kTrackedHeaderSize)), kHeapFailed);
}

TEST(TrackedBlock, GoesBackToTheHeapItsHeaderNames) {
    RegisteredCountingHeap counting(3);
    EXPECT_EQ(heapAt(3), &counting.heap);
    void* data = allocateTracked(3, "routed", 100);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(counting.heap.allocations, 1);
    EXPECT_EQ(counting.heap.lastSize, 108u); // header included
    EXPECT_EQ(counting.heap.lastName, "routed");
    EXPECT_EQ(headerOf(data)[0], 3);
    EXPECT_EQ(releaseTracked(data), kHeapOk);
    EXPECT_EQ(counting.heap.releases, 1);
}

TEST(HeapRegistry, HeapZeroIsTheGlobalHeapManagerAndCannotBeReplaced) {
    IHeapManager* global = heapAt(0);
    ASSERT_NE(global, nullptr);
    EXPECT_STREQ(global->name(), "GlobalHeapManager");
    EXPECT_EQ(global->limit(), 0xFFFFFFFFu);
    // Gives the refused calls below a real heap to offer, so only the number can be the reason for
    // the refusal.
    RegisteredCountingHeap counting(9);
    EXPECT_FALSE(registerHeap(0, &counting.heap));
    EXPECT_FALSE(registerHeap(32, &counting.heap));
    EXPECT_EQ(heapAt(0), global);
    EXPECT_EQ(heapAt(32), nullptr);
    EXPECT_EQ(global->deallocate(nullptr, false), kHeapFailed);
    // Switches start off, and this loop relies on tests that turn one on to turn it off again.
    for (uint8_t heap = 0; heap < kHeapCount; ++heap) {
        EXPECT_FALSE(logSwitch(heap)) << int(heap);
    }
    // A number past the registry reads as off.
    EXPECT_FALSE(logSwitch(200));
}

// The counters are static and shared by the array tests, so each test resets those it checks
// before it allocates. The non-zero default of value tells a constructed element from zeroed
// storage.
struct Counted {
    static inline int constructed = 0;
    static inline int destroyed = 0;
    Counted() noexcept { ++constructed; }
    ~Counted() { ++destroyed; }
    int value = 7;
};

TEST(TrackedArray, ConstructsEachElementAndDestroysEachOnRelease) {
    Counted::constructed = Counted::destroyed = 0;
    Counted* elements = allocateTrackedArray<Counted>(0, "children", 5);
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(trackedLength(elements), 5u); // the element count, not bytes
    EXPECT_EQ(Counted::constructed, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(elements[i].value, 7);
    }
    EXPECT_EQ(releaseTrackedArray(elements), kHeapOk);
    EXPECT_EQ(Counted::destroyed, 5);
    EXPECT_EQ(releaseTrackedArray<Counted>(nullptr), kHeapFailed);
}

TEST(TrackedArray, RefusesCountsOutOfRangeAndSizesBeyond32Bits) {
    Counted::constructed = 0;
    EXPECT_EQ(allocateTrackedArray<Counted>(0, "none", 0), nullptr);
    EXPECT_EQ(allocateTrackedArray<Counted>(0, "many", kTrackedLengthMax + 1), nullptr);
    EXPECT_EQ(allocateTrackedArray<Counted>(32, "heap", 1), nullptr);
    // The count alone is in range, but 16777215 elements of 1024 bytes come to 17179868160, which
    // does not fit in 32 bits. Cut to 32 bits it would look like a valid, much smaller size.
    EXPECT_EQ(allocateTrackedArrayStorage(0, "huge", kTrackedLengthMax, 1024), nullptr);
    EXPECT_EQ(allocateTrackedArrayStorage(0, "empty", 4, 0), nullptr);
    // A refused request must not have run a constructor on any element.
    EXPECT_EQ(Counted::constructed, 0);
}

// ---- Log ----------------------------------------------------------------------

std::string hex8(const void* address) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(address) & 0xFFFFFFFFu));
    return text;
}

TEST(HeapLog, AllocationAndReleaseLinesNameHeapAddressSizeAndBlock) {
    IHeapManager* global = heapAt(0);
    ::testing::internal::CaptureStdout();
    // Asked of the heap directly, so there is no header and the line shows the plain 16, padded to
    // twelve places.
    void* block = global->allocate(16, true, "X");
    const std::string allocated = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocated, "     GlobalHeapManager::new    > 0x" + hex8(block) + " (          16) = X\n");

    ::testing::internal::CaptureStdout();
    // Put together before the release, while the pointer may still be used.
    const std::string expectedDelete = "     GlobalHeapManager::delete > 0x" + hex8(block) + "\n";
    EXPECT_EQ(global->deallocate(block, true), kHeapOk);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expectedDelete);
}

TEST(HeapLog, LogSwitchMakesTrackedBlocksLogWithTheirHeader) {
    setLogSwitch(0, true);
    ::testing::internal::CaptureStdout();
    void* data = allocateTracked(0, "VComAbstractSocket::m_pReceiveBuff", 10000);
    releaseTracked(data);
    const std::string lines = ::testing::internal::GetCapturedStdout();
    // Turned off before the first ASSERT, because a failing one leaves the test and later tests
    // would then log too.
    setLogSwitch(0, false);
    ASSERT_NE(data, nullptr);
    // The log names the address of the whole block, 8 bytes before data, and its whole size: 10000
    // + 8 = 10008.
    const void* block = headerOf(data);
    EXPECT_EQ(lines, "     GlobalHeapManager::new    > 0x" + hex8(block) +
                         " (       10008) = VComAbstractSocket::m_pReceiveBuff\n"
                         "     GlobalHeapManager::delete > 0x" +
                         hex8(block) + "\n");

    ::testing::internal::CaptureStdout();
    releaseTracked(allocateTracked(0, "quiet", 8));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(HeapLog, LongLinesAreCutAt255Characters) {
    auto* global = static_cast<GlobalHeapManager*>(heapAt(0));
    const std::string longName(400, 'n');
    ::testing::internal::CaptureStdout();
    global->log("%s%s", longName.c_str(), "tail");
    // 404 characters went in; the cut takes the tail and 145 of the n's, and no line end is added.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(255, 'n'));
}

std::string formatted(const char* pattern, ...) {
    char out[64];
    va_list arguments;
    va_start(arguments, pattern);
    formatLogLine(out, pattern, arguments);
    va_end(arguments);
    return out;
}

TEST(HeapLogFormat, ConversionsFlagsAndWidths) {
    EXPECT_EQ(formatted("%d|%d|%d", 0, -5, 2147483647), "0|-5|2147483647");
    EXPECT_EQ(formatted("%d", static_cast<int>(0x80000000u)), "-2147483648");
    EXPECT_EQ(formatted("%+d|%+d|%+d", 5, 0, -5), "+5|0|-5");
    EXPECT_EQ(formatted("%12d|", 16), "          16|");
    EXPECT_EQ(formatted("%05d|%05d|%+05d", 42, -42, 42), "00042|-0042|+0042");
    EXPECT_EQ(formatted("%x|%X|%08X", 255u, 0xABCDu, 0xABu), "ff|ABCD|000000AB");
    EXPECT_EQ(formatted("%s|%5s|%s", "abc", "ab", static_cast<const char*>(nullptr)), "abc|   ab|(null)");
    EXPECT_EQ(formatted("%c%c|%3c", 'O', 'K', 'z'), "OK|  z");
    EXPECT_EQ(formatted("100%%"), "100%");
    EXPECT_EQ(formatted("%q%u", 1), "qu"); // unknown letters are written and take no argument
    EXPECT_EQ(formatted("end%"), "end");
}

TEST(HeapLogFormat, OutputIsCutToTheBufferAndAlwaysTerminated) {
    char out[6];
    // Five characters and the terminator fill the six bytes. The result counts what was written,
    // where snprintf would give the full 8.
    EXPECT_EQ(formatLogLineArgs(out, sizeof out, "%s", "abcdefgh"), 5u);
    EXPECT_STREQ(out, "abcde");
    char one[1] = {'x'};
    // With room for one byte, only the terminator fits.
    EXPECT_EQ(formatLogLineArgs(one, 1, "abc"), 0u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(formatLogLineArgs(nullptr, 10, "abc"), 0u);
    // A null pattern still ends the buffer, so the abcde from before is gone.
    EXPECT_EQ(formatLogLineArgs(out, sizeof out, nullptr), 0u);
    EXPECT_STREQ(out, "");
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
