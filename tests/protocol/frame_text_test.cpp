// One frame as one line of text.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "protocol/frame_text.h"
#include "tests/protocol/frame_vectors.h"
#include "tests/protocol/probe_handler.h"

namespace Quillet::testing_support::protocol_tests {
namespace {

// Checks the one-line text that describeFrame gives for a frame, both for well-formed frames and
// for bytes it cannot take as a frame. Test data comes from two places: the shared table of
// frameVectors(), matched to expected lines by label, and frames that a ProbeHandler collects from
// its send calls. The helper here turns a byte vector into the pointer and 32-bit length that
// describeFrame takes. The last tests build frames by hand for numbers with high bits, long
// payloads and a null pointer.
std::string describe(const Bytes& frame) { return describeFrame(frame.data(), static_cast<uint32_t>(frame.size())); }

// Runs over the vectors rather than over the expected lines, so a vector without an expected line
// still gets the newline check.
TEST(FrameText, DescribesTheVectors) {
    // Numbers in the text are decoded from 7-bit bytes: the LocateMarker payload 01 00 gives 1 *
    // 128 + 0 = 128. In eight-bytes the F7 sits where the command belongs, so it shows up as part
    // of the unknown key. A lone F7 is reported as lacking its start byte, not as truncated, so
    // the start byte is tested before the length. Description is separate from acceptance:
    // meter-levels-well-formed is refused by the base handler but still described in full.
    const std::map<std::string, std::string> expected = {
        {"hello", "Hello"},
        {"hello-change-30", "Hello"},
        {"hello-change-20", "not a frame (wrong change byte): F0 7D 20 52 26 00 00 00 F7"},
        {"eight-bytes", "unknown key 00 00 F7"},
        {"hello-no-end", "not a frame (no end byte): F0 7D 10 52 26 00 00 00 00"},
        {"hello-with-payload", "Hello (payload ignored: 01 02)"},
        {"unknown-key", "unknown key 07 00 00"},
        {"wrong-manufacturer", "not a frame (wrong manufacturer byte): F0 7E 10 52 26 00 00 00 F7"},
        {"wrong-model", "not a frame (wrong model byte): F0 7D 10 52 27 00 00 00 F7"},
        {"truncated-3", "not a frame (truncated header): F0 7D 10"},
        {"truncated-7", "not a frame (incomplete key): F0 7D 10 52 26 00 F7"},
        {"end-only-frame", "not a frame (no start byte): F7"},
        {"record-key", "KeyPress 0 Record"},
        {"key-press-4", "KeyPress 4 FastForward"},
        {"lamp-on-11", "LampOn 11 RecordLock"},
        {"key-release-12-with-payload", "KeyRelease 12 RecordLockOn (payload ignored: 05)"},
        {"channel-count-5", "ChannelCount 5"},
        {"channel-count-two-bytes", "ChannelCount malformed payload: 05 06"},
        {"meter-levels-from-console", "MeterLevels malformed payload: (none)"},
        {"meter-levels-well-formed", "MeterLevels 1 channel [16] [32], 1 stereo [48] [64]"},
        {"meter-request-100", "MeterRequest 100"},
        {"time-display", "TimeDisplay \"AB\" 20"},
        {"time-display-short", "TimeDisplay malformed payload: 02 41 42 00"},
        {"peer-info", "PeerInfo 0 30 0 0"},
        {"add-marker", "AddMarker \"ABC\""},
        {"add-marker-long-text", "AddMarker \"" + std::string(127, 'a') + "\""},
        {"recording-time", "RecordingTime \"1:00\\xE9\""},
        {"locate-marker", "LocateMarker 128"},
        {"numbered-title", "NumberedTitle 0 5 \"Hi\""},
        {"track-list", "TrackList 2 entries {track 5, colour 3, \"A\"} {track 6, colour 0, \"\"}"},
        {"track-list-missing-entry", "TrackList malformed payload: 02 05 03 01 41"},
        {"colour-table-count-above-entries",
         "ColourTable count 3, 2 entries {index 1, rgb 255 0 0} {index 2, rgb 0 255 0}"},
        {"marker-list-wide-page", "MarkerListWide 1 entry {number 2, position \"1\", name u\"A\"}"},
        {"marker-list", "MarkerList 1 entry {number 7, position \"2\", name \"AB\"}"},
        {"marker-list-empty", "MarkerList 0 entries"},
        {"marker-list-name-past-end", "MarkerList malformed payload: 00 01 00 07 00 04 41"},
    };
    // Counts the vectors that had an expected line, for the comparison after the loop.
    size_t checked = 0;
    for (const auto& vector : frameVectors()) {
        const std::string line = describe(vector.bytes);
        EXPECT_EQ(line.find('\n'), std::string::npos) << vector.label;
        const auto want = expected.find(vector.label);
        if (want == expected.end())
            continue;
        EXPECT_EQ(line, want->second) << vector.label;
        ++checked;
    }
    // A misspelt label in the map, or a vector removed from the table, would otherwise go
    // unnoticed, because its line would simply not be looked up.
    EXPECT_EQ(checked, expected.size()) << "every expected line belongs to a vector";
}

// Takes the frames from the send methods, so the text is checked against what the sending side
// produces. The handler collects one frame per call here, in call order, which the indices below
// depend on.
TEST(FrameText, DescribesBuiltFrames) {
    ProbeHandler handler;
    handler.sendTimeDisplay("0:00:01", 7, 1000);
    handler.sendRemainingRecordTime("a\"b\\", 4);
    MarkerRecordQueue markers(1);
    markers[0].number = 3;
    // A wide name is stored as big-endian 16-bit units, high byte first.
    markers[0].name[0] = static_cast<char>(0x20);
    markers[0].name[1] = static_cast<char>(0xAC); // U+20AC
    // The length counts bytes, not units, so one unit gives 2.
    markers[0].nameLength = 2;
    handler.sendMarkerListWide(&markers);
    // 0x3FFF is 16383, the largest number that two 7-bit bytes can carry.
    handler.sendCurrentMarker(0x3FFF);
    // Has to be an ASSERT, since the lines below index the frames.
    ASSERT_EQ(handler.frames.size(), 4u);
    EXPECT_EQ(describe(handler.frames[0]), "TimeDisplay \"0:00:01\" 1000");
    EXPECT_EQ(describe(handler.frames[1]), "RemainingRecordTime \"a\\x22b\\x5C\"");
    EXPECT_EQ(describe(handler.frames[2]), "MarkerListWide 1 entry {number 3, position \"\", name u\"\\u20AC\"}");
    EXPECT_EQ(describe(handler.frames[3]), "CurrentMarker 16383");
}

TEST(FrameText, NumbersWithHighBitsShowTheirBytes) {
    // The qualified name is needed: inside its own initialiser a plain "frame" would already mean
    // the variable. The number is (0x81 & 0x7F) * 128 + 2 = 130, and the raw bytes are added
    // because the high bit of 0x81 was dropped.
    const Bytes frame = protocol_tests::frame(0x04, 0x41, 0x11, {0x81, 0x02});
    EXPECT_EQ(describe(frame), "LocateMarker 130 (bytes 81 02)");
}

TEST(FrameText, LongFramesAreCut) {
    // The first payload byte, 0x41, is read as a text length of 65, but just 59 bytes follow, so
    // the payload counts as malformed and is listed in hex.
    const Bytes frame = protocol_tests::frame(0x05, 0x02, 0x00, repeated(0x41, 60));
    // rfind with position 0 can match at the start of the line and nowhere else, which makes it a
    // prefix test.
    EXPECT_EQ(describe(frame).rfind("RecordingTime malformed payload: 41 41", 0), 0u);
    EXPECT_NE(describe(frame).find("... (60 bytes)"), std::string::npos);
    EXPECT_EQ(describeFrame(nullptr, 4), "not a frame (empty)");
}

} // namespace
} // namespace Quillet::testing_support::protocol_tests
