// The frame splitter as either end of the link reads: what the two readings
// take differently, and where every byte fed goes (a message handed on or
// the count of dropped bytes), however the stream is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "protocol/frame_splitter.h"
#include "tests/protocol/frame_vectors.h"
#include "tests/protocol/split_recording.h"

namespace Quillet::testing_support::protocol_tests {
namespace {

std::string frameLine(const Bytes& bytes) { return splitLine(bytes); }

struct Outcome {
    std::vector<std::string> lines;
    uint64_t dropped = 0;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.dropped << " dropped;";
    for (const std::string& line : outcome.lines)
        *out << " [" << line << "]";
}

// Feeds the pieces in turn, then resets (the connection goes), so that an
// incomplete message counts as dropped too; checks that every byte fed is
// either in a message handed on or counted as dropped.
Outcome split(const FrameReading& reading, const std::vector<Bytes>& pieces) {
    FrameSplitter splitter(reading);
    SplitRecording sink;
    uint64_t fed = 0;
    for (const Bytes& piece : pieces) {
        splitter.feed(piece.data(), static_cast<uint32_t>(piece.size()), sink);
        fed += piece.size();
    }
    splitter.reset();
    EXPECT_EQ(sink.handedBytes + splitter.droppedBytes(), fed) << "a byte went nowhere or twice";
    return {sink.lines, splitter.droppedBytes()};
}

const Bytes kLampOn = frame(0x02, 0x00, 0x11);
const Bytes kHello = frame(0x00, 0x00, 0x00);
const Bytes kHelloFromPanel = frame(0x00, 0x00, 0x00, {}, 0x30);

struct ReadingCase {
    const char* what;
    Bytes input;
    Outcome fromConsole; // read as the module reads the console
    Outcome fromModule;  // read as the console reads the module
};

void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.what; }

class ReadingCases : public ::testing::TestWithParam<ReadingCase> {};

// Each case whole and cut in two at every position gives the same outcome.
TEST_P(ReadingCases, BothEndsReadAsTheirPeerWritesAtEveryCut) {
    const ReadingCase& c = GetParam();
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
        const std::vector<Bytes> pieces{Bytes(c.input.begin(), c.input.begin() + static_cast<std::ptrdiff_t>(cut)),
                                        Bytes(c.input.begin() + static_cast<std::ptrdiff_t>(cut), c.input.end())};
        EXPECT_EQ(split(kConsoleFrames, pieces), c.fromConsole) << c.what << ", cut at " << cut;
        EXPECT_EQ(split(kModuleFrames, pieces), c.fromModule) << c.what << ", cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ReadingCases,
    ::testing::Values(ReadingCase{"the change byte 0x30 only comes from the console",
                                  concat({kHelloFromPanel, kLampOn}),
                                  {{frameLine(kHelloFromPanel), frameLine(kLampOn)}, 0},
                                  // F0 7D, then 30 52 26 00 00 00 F7 one by one.
                                  {{frameLine(kLampOn)}, kHelloFromPanel.size()}},
                      ReadingCase{"channel messages are the console's",
                                  concat({{0x90, 0x3C, 0x40, 0xC5, 0x10}, kHello}),
                                  {{"channel 9 0 60 64", "channel 12 5 16 0", frameLine(kHello)}, 0},
                                  {{frameLine(kHello)}, 5}},
                      ReadingCase{"a channel message cut short by a frame",
                                  concat({{0xB0, 0x07}, kLampOn}),
                                  {{frameLine(kLampOn)}, 2},
                                  {{frameLine(kLampOn)}, 2}},
                      ReadingCase{
                          "a wrong model byte drops the frame there and a start byte in its place begins the next",
                          concat({{0xF0, 0x7D, 0x10, 0x52}, kLampOn}),
                          {{frameLine(kLampOn)}, 4},
                          {{frameLine(kLampOn)}, 4}},
                      ReadingCase{"stray bytes before, between and after frames",
                                  concat({{0x00, 0xF8, 0xF7}, kLampOn, {0x7F, 0xFE}, kHello, {0x41}}),
                                  {{frameLine(kLampOn), frameLine(kHello)}, 6},
                                  {{frameLine(kLampOn), frameLine(kHello)}, 6}},
                      ReadingCase{"a run that ends within its header still goes on",
                                  Bytes{0xF0, 0x7D, 0xF7, 0xF0, 0xF7},
                                  {{"frame F0 7D F7", "frame F0 F7"}, 0},
                                  {{"frame F0 7D F7", "frame F0 F7"}, 0}},
                      ReadingCase{"a frame left incomplete by the connection's end",
                                  concat({kHello, {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x04}}),
                                  {{frameLine(kHello)}, 6},
                                  {{frameLine(kHello)}, 6}}));

TEST(FrameSplitterLength, TheLongestFramePassesAndALongerOneIsDroppedWhole) {
    const Bytes longest = frame(0x04, 0x00, 0x0F, Bytes(kFrameCapacity - kEmptyFrameLength, 0x41));
    ASSERT_EQ(longest.size(), kFrameCapacity);
    // One byte more; its end byte, a stray 0xF7 after the drop, goes too.
    const Bytes tooLong = frame(0x04, 0x00, 0x0F, Bytes(kFrameCapacity - kEmptyFrameLength + 1, 0x41));
    for (const FrameReading* reading : {&kConsoleFrames, &kModuleFrames}) {
        EXPECT_EQ(split(*reading, {longest}), (Outcome{{frameLine(longest)}, 0}));
        EXPECT_EQ(split(*reading, {concat({tooLong, kLampOn})}), (Outcome{{frameLine(kLampOn)}, tooLong.size()}));
    }
}

// Random bytes, rich in the bytes that matter, fed in random pieces: every
// frame handed on starts with 0xF0, holds no 0xF7 but its last byte, fits
// the frame size and carries as much of the expected header as it has, and
// every byte is accounted for.
TEST(FrameSplitterGarbage, EveryByteIsHandedOnOrCountedAndEveryFrameFitsItsReading) {
    const uint8_t favoured[] = {0xF0, 0x7D, 0x10, 0x30, 0x52, 0x26, 0xF7, 0x90, 0xC0, 0x00};
    std::mt19937 random(20261224);
    for (int round = 0; round < 200; ++round) {
        Bytes stream(1 + random() % 600);
        for (uint8_t& byte : stream)
            byte = random() % 3 == 0 ? static_cast<uint8_t>(random()) : favoured[random() % sizeof favoured];
        for (const FrameReading* reading : {&kConsoleFrames, &kModuleFrames}) {
            FrameSplitter splitter(*reading);
            struct CheckingSink final : FrameSplitter::Sink {
                const FrameReading* reading = nullptr;
                uint64_t handed = 0;
                void onFrame(std::span<const uint8_t> data) override {
                    const auto length = static_cast<uint32_t>(data.size());
                    ASSERT_GE(length, 2u);
                    ASSERT_LE(length, kFrameCapacity);
                    EXPECT_EQ(data[0], kFrameStart);
                    EXPECT_EQ(data[length - 1], kFrameEnd);
                    for (uint32_t i = 1; i + 1 < length; ++i) {
                        EXPECT_NE(data[i], kFrameEnd) << "at " << i;
                        if (i <= 4) {
                            EXPECT_TRUE(data[i] == reading->header[i - 1] || data[i] == reading->alternative[i - 1])
                                << "header byte " << i;
                        }
                    }
                    handed += length;
                }
                void onChannelMessage(uint8_t type, uint8_t, uint8_t first, uint8_t second) override {
                    EXPECT_TRUE(reading->channelMessages);
                    EXPECT_LT(first, 0x80);
                    EXPECT_LT(second, 0x80);
                    handed += type == 0xC || type == 0xD ? 2 : 3;
                }
            } sink;
            sink.reading = reading;
            size_t at = 0;
            while (at < stream.size()) {
                const size_t piece = std::min<size_t>(stream.size() - at, 1 + random() % 40);
                splitter.feed(stream.data() + at, static_cast<uint32_t>(piece), sink);
                at += piece;
            }
            splitter.reset();
            ASSERT_EQ(sink.handed + splitter.droppedBytes(), stream.size()) << "round " << round;
        }
    }
}

} // namespace
} // namespace Quillet::testing_support::protocol_tests
