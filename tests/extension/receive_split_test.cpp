// Cutting the console's byte stream into frames: frames split across
// deliveries, stray bytes, channel messages and damaged frames.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "protocol/frame_splitter.h"
#include "tests/extension/extension_fixture.h"
#include "tests/protocol/split_recording.h"

namespace Quillet::testing_support::extension_tests {
namespace {

using Bytes = std::vector<uint8_t>;

// Everything the splitter handed on, as text lines in order.
using RecordingSink = protocol_tests::SplitRecording;

std::string frameLine(const Bytes& frame) { return protocol_tests::splitLine(frame); }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<std::string> splitWhole(const Bytes& bytes) {
    FrameSplitter splitter{kConsoleFrames};
    RecordingSink sink;
    splitter.feed(bytes.data(), static_cast<uint32_t>(bytes.size()), sink);
    return sink.lines;
}

// A time text with 8-bit letters, among them bytes 0xF0..0xFF other than
// 0xF7: "Señor ð þ".
const Bytes kTextFrame = rawFrame(0x04, 0x42, 0x21, {9, 'S', 'e', 0xF1, 'o', 'r', ' ', 0xF0, ' ', 0xFE});
const Bytes kHello = helloFrame();
const Bytes kKey = keyPressFrame(4);

struct SplitCase {
    const char* what;
    Bytes input;
    std::vector<std::string> expected;
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, HandsOnWhatIsWhole) {
    EXPECT_EQ(splitWhole(GetParam().input), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SplitCases,
    ::testing::Values(
        SplitCase{
            "a frame and a note message", join({kHello, {0x90, 0x3C, 0x40}}), {frameLine(kHello), "channel 9 0 60 64"}},
        SplitCase{
            "program change takes one data byte", join({{0xC5, 0x10}, kKey}), {"channel 12 5 16 0", frameLine(kKey)}},
        SplitCase{"stray data bytes are skipped",
                  join({{0x01, 0x7F}, kHello, {0x33}, kKey}),
                  {frameLine(kHello), frameLine(kKey)}},
        SplitCase{"stray end and real-time bytes are skipped", join({{0xF7, 0xF8, 0xFE}, kHello}), {frameLine(kHello)}},
        SplitCase{"8-bit text inside a frame", join({kTextFrame, kKey}), {frameLine(kTextFrame), frameLine(kKey)}},
        SplitCase{"a status byte ends a channel message", join({{0x90, 0x3C}, kHello}), {frameLine(kHello)}},
        SplitCase{"a frame with a foreign header is dropped at once",
                  join({{0xF0, 0x7D, 0x20}, kHello}),
                  {frameLine(kHello)}},
        SplitCase{
            "a start byte restarts a frame cut short in its header", join({{0xF0, 0x7D}, kHello}), {frameLine(kHello)}},
        SplitCase{"a short run ending in F7 still goes to the parser", Bytes{0xF0, 0x7D, 0xF7}, {"frame F0 7D F7"}},
        SplitCase{"a trailing start byte waits", join({kHello, {0xF0}}), {frameLine(kHello)}}));

TEST(ReceiveSplitter, FrameOfTheLongestLengthPassesAndALongerOneIsDroppedUpToTheNextSystemByte) {
    Bytes longest = rawFrame(0x04, 0x00, 0x0F, Bytes(kFrameCapacity - 9, 0x41));
    ASSERT_EQ(longest.size(), kFrameCapacity);
    EXPECT_EQ(splitWhole(longest), std::vector<std::string>{frameLine(longest)});

    Bytes tooLong = rawFrame(0x04, 0x00, 0x0F, Bytes(kFrameCapacity, 0x41));
    // After the overflow the rest of the long frame (data bytes, a status
    // byte) is dropped; the next system byte (here the long frame's own end
    // byte) resynchronises.
    tooLong.insert(tooLong.end() - 1, {0x90, 0x10, 0x20});
    EXPECT_EQ(splitWhole(join({tooLong, kHello})), std::vector<std::string>{frameLine(kHello)});
}

// The burst every cut is tried on.
Bytes burst() {
    return join({kHello,
                 {0x90, 0x3C, 0x40},
                 kTextFrame,
                 {0x05},
                 kKey,
                 {0xF8},
                 keyReleaseFrame(4),
                 {0xC1, 0x02},
                 rawFrame(0x03, 0x40, 0x00, {0x00, 0x64})});
}

TEST(ReceiveSplitter, EverySplitPositionGivesTheSameMessages) {
    const Bytes all = burst();
    const std::vector<std::string> whole = splitWhole(all);
    ASSERT_EQ(whole.size(), 7u);
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        FrameSplitter splitter{kConsoleFrames};
        RecordingSink sink;
        splitter.feed(all.data(), static_cast<uint32_t>(cut), sink);
        splitter.feed(all.data() + cut, static_cast<uint32_t>(all.size() - cut), sink);
        EXPECT_EQ(sink.lines, whole) << "cut at " << cut;
    }
}

TEST(ReceiveSplitter, RandomCutsOfLongBurstsGiveTheSameMessages) {
    Bytes all;
    for (int i = 0; i < 40; ++i) {
        const Bytes one = burst();
        all.insert(all.end(), one.begin(), one.end());
    }
    const std::vector<std::string> whole = splitWhole(all);
    std::mt19937 random(20261222);
    for (int round = 0; round < 200; ++round) {
        FrameSplitter splitter{kConsoleFrames};
        RecordingSink sink;
        size_t at = 0;
        while (at < all.size()) {
            const size_t piece = std::min<size_t>(all.size() - at, 1 + random() % 64);
            splitter.feed(all.data() + at, static_cast<uint32_t>(piece), sink);
            at += piece;
        }
        ASSERT_EQ(sink.lines, whole) << "round " << round;
    }
}

TEST(ReceiveSplitter, NullAndEmptyDeliveriesChangeNothing) {
    FrameSplitter splitter{kConsoleFrames};
    RecordingSink sink;
    splitter.feed(kHello.data(), 3, sink);
    splitter.feed(nullptr, 10, sink);
    splitter.feed(kHello.data(), 0, sink);
    EXPECT_EQ(splitter.pendingFrameLength(), 3u);
    splitter.feed(kHello.data() + 3, static_cast<uint32_t>(kHello.size() - 3), sink);
    EXPECT_EQ(sink.lines, std::vector<std::string>{frameLine(kHello)});
}

class ReceiveIntoExtension : public ExtensionTest {};

// The console's keys reach the host however the bytes are cut: a burst of
// key presses in random pieces runs every command once.
TEST_F(ReceiveIntoExtension, KeyPressesCutAtRandomPlacesAllRunTheirCommand) {
    startHost();
    Bytes all;
    for (int i = 0; i < 25; ++i) {
        const Bytes press = keyPressFrame(9); // Return to Zero
        all.insert(all.end(), press.begin(), press.end());
        all.push_back(0x10); // a stray data byte after each
    }
    std::mt19937 random(7);
    size_t at = 0;
    while (at < all.size()) {
        const size_t piece = std::min<size_t>(all.size() - at, 1 + random() % 13);
        extension->onReceiveData(all.data() + at, static_cast<uint32_t>(piece), 0, 1);
        at += piece;
    }
    EXPECT_EQ(effectCount(commandEffect("Transport", "Return to Zero")), 25u);
}

// Over a real connection, one byte per send with idle passes between.
TEST_F(ReceiveIntoExtension, FramesSentByteByByteOverLoopbackArrive) {
    startHost();
    linkConsole();
    const Bytes press = keyPressFrame(3); // Cycle
    for (uint8_t byte : press) {
        send(Bytes{byte});
        for (int i = 0; i < 3; ++i)
            pump();
    }
    settle();
    EXPECT_EQ(effectCount(commandEffect("Transport", "Cycle")), 1u);
}

// A console that left in the middle of a frame: its partial frame must not
// join the first frame of the next connection (a record key press without
// its end plus the next console's hello would otherwise run Record).
TEST_F(ReceiveIntoExtension, ANewConnectionStartsWithNoPartialFrame) {
    startHost();
    Bytes press = keyPressFrame(0); // Record
    press.pop_back();               // the connection drops before its end
    extension->onReceiveData(press.data(), static_cast<uint32_t>(press.size()), 0, 1);
    extension->onConnected(0, 1);
    ASSERT_FALSE(extension->watchdog().connected);
    const Bytes hello = helloFrame();
    extension->onReceiveData(hello.data(), static_cast<uint32_t>(hello.size()), 0, 1);
    EXPECT_TRUE(extension->watchdog().connected) << "the new console's hello was lost";
    EXPECT_EQ(effectCount(commandEffect("Transport", "Record")), 0u);
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
