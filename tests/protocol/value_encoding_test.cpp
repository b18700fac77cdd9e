// Fourteen-bit numbers, wide units and counted texts.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "protocol/value_encoding.h"

namespace Quillet::testing_support::protocol_tests {
namespace {

TEST(ValueEncoding, WideUnitBytes) {
    struct Case {
        char16_t unit;
        std::array<uint8_t, 3> bytes;
    };
    // The bytes carry the low seven bits, the next seven, then the top two with the sign extended:
    // 0x00E9 is 0x69 + 1 * 128, and 0x8000 gives 0x7E rather than 0x02.
    const Case cases[] = {
        {0x0000, {0x00, 0x00, 0x00}}, {0x0041, {0x41, 0x00, 0x00}}, {0x00E9, {0x69, 0x01, 0x00}},
        {0x3FFF, {0x7F, 0x7F, 0x00}}, {0x4000, {0x00, 0x00, 0x01}}, {0x7FFF, {0x7F, 0x7F, 0x01}},
        {0x8000, {0x00, 0x00, 0x7E}}, {0xC000, {0x00, 0x00, 0x7F}}, {0xFFFF, {0x7F, 0x7F, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        std::array<uint8_t, 3> out{};
        writeWideUnit(out.data(), c.unit);
        EXPECT_EQ(out, c.bytes);
        // Reads the table's bytes, not out, so matching mistakes in writer and reader cannot
        // cancel out.
        EXPECT_EQ(readWideUnit(c.bytes.data()), c.unit);
    }
}

TEST(ValueEncoding, EveryWideUnitSurvivesAndStaysSevenBit) {
    // The counter is wider than the unit; a 16-bit one would wrap at 0xFFFF and loop forever.
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        uint8_t out[3];
        writeWideUnit(out, static_cast<char16_t>(u));
        // The OR is below 0x80 exactly when no byte has its high bit set.
        ASSERT_LT(out[0] | out[1] | out[2], 0x80) << u;
        ASSERT_EQ(readWideUnit(out), static_cast<char16_t>(u)) << u;
    }
}

TEST(ValueEncoding, FourteenBitNumbers) {
    struct Case {
        int32_t value;
        uint8_t high, low;
    };
    // High byte first: 1000 = 7 * 128 + 104, hence 07 68.
    const Case cases[] = {
        {0, 0x00, 0x00}, {127, 0x00, 0x7F}, {128, 0x01, 0x00}, {1000, 0x07, 0x68}, {0x3FFF, 0x7F, 0x7F}};
    for (const auto& c : cases) {
        uint8_t out[2];
        writeNumber(out, c.value);
        EXPECT_EQ(out[0], c.high) << c.value;
        EXPECT_EQ(out[1], c.low) << c.value;
        EXPECT_EQ(readNumberMasked(out), c.value);
    }
    // Both readers clear the high bit of the second byte and differ on the first: masked gives
    // 133, whole gives 129 * 128 + 5 = 16517.
    const uint8_t highBits[] = {0x81, 0x85};
    EXPECT_EQ(readNumberMasked(highBits), 1 * 128 + 5);
    EXPECT_EQ(readNumberFirstWhole(highBits), 0x81 * 128 + 5);
}

TEST(ValueEncoding, CountedTextKeepsAtMost127BytesAndConsumesAll) {
    std::vector<uint8_t> payload = {200};
    for (int i = 0; i < 200; ++i)
        payload.push_back(static_cast<uint8_t>('a' + i % 26));
    payload.push_back(0x55); // the byte after the text

    char text[kTextCapacity];
    // The filler is not zero, so the terminator checked at text[127] must come from the reader.
    std::memset(text, 0x7E, sizeof text);
    int32_t length = -1;
    uint32_t pos = 0;
    ASSERT_TRUE(readCountedText(payload, pos, text, &length));
    EXPECT_EQ(length, 127);
    // The count byte and all 200 text bytes are passed although 127 are kept, leaving pos on the
    // 0x55.
    EXPECT_EQ(pos, 201u);
    EXPECT_EQ(std::memcmp(text, payload.data() + 1, 127), 0);
    EXPECT_EQ(text[127], '\0');
}

TEST(ValueEncoding, CountedTextRefusesTextsPastTheEnd) {
    // The count promises three bytes but two follow. A refusal leaves pos and length as they were.
    const uint8_t payload[] = {0x03, 0x41, 0x42};
    char text[kTextCapacity] = {};
    int32_t length = 9;
    uint32_t pos = 0;
    EXPECT_FALSE(readCountedText(std::span(payload, 3), pos, text, &length));
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(length, 9);
    pos = 3; // no count byte left
    EXPECT_FALSE(readCountedText(std::span(payload, 3), pos, text, &length));
    pos = 0;
    EXPECT_FALSE(readCountedText(std::span(payload, 3), pos, nullptr, nullptr));

    // A count of zero is a valid text when reading, whereas isSendableText below refuses length 0.
    const uint8_t empty[] = {0x00};
    pos = 0;
    EXPECT_TRUE(readCountedText(std::span(empty, 1), pos, text, &length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(pos, 1u);
}

TEST(ValueEncoding, SendableTexts) {
    const char plain[] = "abc";
    // 0xF7 ends a frame, so it may not occur inside a text; other high bytes such as 0xE9 may.
    const char withEnd[] = {'a', static_cast<char>(0xF7), 'b'};
    const char eAcute[] = {static_cast<char>(0xE9)};
    const std::vector<char> longest(127, 'x');
    const std::vector<char> tooLong(128, 'x');
    EXPECT_TRUE(isSendableText(plain, 3));
    EXPECT_TRUE(isSendableText(eAcute, 1));
    EXPECT_TRUE(isSendableText(longest.data(), 127));
    EXPECT_FALSE(isSendableText(tooLong.data(), 128));
    EXPECT_FALSE(isSendableText(plain, 0));
    EXPECT_FALSE(isSendableText(nullptr, 3));
    EXPECT_FALSE(isSendableText(withEnd, 3));
}

} // namespace
} // namespace Quillet::testing_support::protocol_tests
