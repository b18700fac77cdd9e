// Address texts, the address record and VComSocketAddress.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "tests/vcom/driver_code_compare.h"
#include "vcom/driver_codes.h"
#include "vcom/socket_address.h"

namespace Quillet::testing_support::vcom_tests {

using namespace Quillet::VCOM;

namespace {

// Pins how addresses turn into text and back, the layout of the address record, and the address
// class that carries family, bytes and scope between the two. Output buffers are filled with a
// marker before many of the calls, which shows both that zero octets are really written and that a
// refused call leaves the buffer alone. The class tests then follow an address from text or bytes
// through toText, toRecord and fromRecord. kTextFailed is the usual refusal, but the parser has a
// second one, DRV_FAILED, so the tests compare the exact code and not just the sign.
constexpr int32_t kTextFailed = static_cast<int32_t>(0x80000000u);

// The bytes are compared in the accepting test alone; rows for refused texts leave them empty.
struct ParseCase {
    const char* text;
    int32_t expected;
    uint8_t bytes[4];
};

TEST(ParseIPv4, AcceptsFourDottedOctets) {
    const ParseCase cases[] = {
        {"0.0.0.0", 0, {0, 0, 0, 0}},
        {"127.0.0.1", 0, {127, 0, 0, 1}},
        {"255.255.255.255", 0, {255, 255, 255, 255}},
        {"10.0.0.0", 0, {10, 0, 0, 0}},
        {"192.168.100.9", 0, {192, 168, 100, 9}},
        {"0.200.0.1", 0, {0, 200, 0, 1}},
    };
    for (const ParseCase& c : cases) {
        uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(vswsParseIPv4(c.text, bytes), c.expected) << c.text;
        EXPECT_EQ(std::memcmp(bytes, c.bytes, 4), 0) << c.text;
    }
}

TEST(ParseIPv4, RefusesMalformedTextsAndWritesNothing) {
    const ParseCase cases[] = {
        {"", kTextFailed, {}},
        {"00.1.2.3", kTextFailed, {}}, // a lone 0 only
        {"01.2.3.4", kTextFailed, {}},
        {"1.00.2.3", kTextFailed, {}},
        {"256.1.1.1", kTextFailed, {}},
        {"1.2.3.256", kTextFailed, {}},
        {"1.2.3.99999999999", kTextFailed, {}},
        {"1.2.3", kTextFailed, {}}, // ends before the fourth octet
        {"1.2.3.", kTextFailed, {}},
        {"0", kTextFailed, {}},
        {"1", kTextFailed, {}},
        {"1..2.3", kTextFailed, {}},
        {".1.2.3", kTextFailed, {}},
        {" 1.2.3.4", kTextFailed, {}},
        {"-1.2.3.4", kTextFailed, {}},
        {"1a.2.3.4", kTextFailed, {}},
        {"1.2.3.4.", kTextFailed, {}},
        {"1.2.3.4 ", kTextFailed, {}},
        {"1.2.3.4x", kTextFailed, {}},
        {"1.2.3.4.5", kTextFailed, {}},
        {"1,2,3,4", kTextFailed, {}},
        {"1.2.3.0x", toRaw(DRV_FAILED), {}}, // anything after a fourth lone 0
        {"1.2.3.01", toRaw(DRV_FAILED), {}},
        {"0.0.0.0.", toRaw(DRV_FAILED), {}},
        {"0.0.0.0 ", toRaw(DRV_FAILED), {}},
    };
    for (const ParseCase& c : cases) {
        uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(vswsParseIPv4(c.text, bytes), c.expected) << '"' << c.text << '"';
        const uint8_t untouched[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(std::memcmp(bytes, untouched, 4), 0) << c.text;
    }
    uint8_t bytes[4];
    // One argument is null at a time, so each refusal can be put down to that argument.
    EXPECT_EQ(vswsParseIPv4(nullptr, bytes), kTextFailed);
    EXPECT_EQ(vswsParseIPv4("1.2.3.4", nullptr), kTextFailed);
}

TEST(FormatIPv4, WritesDecimalOctetsWithinTheGivenSize) {
    struct Case {
        uint8_t bytes[4];
        uint32_t size;
        int32_t expected;
        const char* text;
    };
    const Case cases[] = {
        {{192, 168, 0, 10}, 13, 0, "192.168.0.10"},
        {{192, 168, 0, 10}, 12, kTextFailed, nullptr}, // 13 bytes needed
        {{0, 0, 0, 0}, 8, 0, "0.0.0.0"},
        {{0, 0, 0, 0}, 7, kTextFailed, nullptr},
        {{255, 255, 255, 255}, 16, 0, "255.255.255.255"},
        {{255, 255, 255, 255}, 15, kTextFailed, nullptr},
        {{1, 20, 100, 7}, 0, kTextFailed, nullptr},
    };
    for (const Case& c : cases) {
        char text[20];
        // The marker in the first byte shows that a refused call does not even leave an empty
        // string, so callers must not print the buffer after a failure.
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(vswsFormatIPv4(c.bytes, text, c.size), c.expected) << c.size;
        if (c.text != nullptr) {
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_EQ(text[0], '#'); // nothing written
        }
    }
    char text[20];
    EXPECT_EQ(vswsFormatIPv4(nullptr, text, sizeof text), kTextFailed);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(vswsFormatIPv4(bytes, nullptr, 20), kTextFailed);
}

// Groups are given as plain numbers and turned into bytes by the loop in the test.
struct IPv6Case {
    uint16_t groups[8];
    const char* text;
};

// A run must have at least two zero groups to be compressed. In 1,0,0,0,5,6,0,0 the run of three
// beats the later run of two, giving "1::5:6:0:0"; in 0,0,1,0,0,2,0,0 three runs of two tie and
// the first wins. The dotted ending needs five zero groups followed by FFFF in the sixth; with
// FFFF in the fifth group the address stays in hex.
TEST(FormatIPv6, CompressesTheFirstLongestZeroRunAndWritesUpperCase) {
    const IPv6Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {{0x2001, 0xDB8, 0, 0, 1, 0, 0, 1}, "2001:DB8::1:0:0:1"},
        {{0, 0, 0, 0, 0, 0xFFFF, 0x0A00, 0x0001}, "::FFFF:10.0.0.1"},
        {{0, 0, 0, 0, 0, 0xFFFF, 0, 0}, "::FFFF:0.0.0.0"},
        {{1, 0, 0, 0, 5, 6, 0, 0}, "1::5:6:0:0"},
        {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
        {{0, 0, 1, 0, 0, 0, 0, 0}, "0:0:1::"},
        {{0, 0, 1, 0, 0, 2, 0, 0}, "::1:0:0:2:0:0"},
        {{1, 0, 2, 0, 3, 0, 4, 0}, "1:0:2:0:3:0:4:0"}, // single zero groups stay
        {{1, 2, 3, 4, 5, 6, 7, 8}, "1:2:3:4:5:6:7:8"},
        {{0xabcd, 0xEF01, 0, 0, 0, 0, 0, 0x00A0}, "ABCD:EF01::A0"},
        {{0, 0, 0, 0, 0xFFFF, 0, 0, 0}, "::FFFF:0:0:0"}, // not IPv4-mapped
        {{0, 0, 0, 0, 0, 0xFFFE, 0x0A00, 1}, "::FFFE:A00:1"},
        {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, "FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF"},
    };
    for (const IPv6Case& c : cases) {
        uint8_t bytes[16];
        for (int i = 0; i < 8; ++i) {
            // The high byte goes first, as in network order: 0x2001 becomes 0x20, 0x01.
            bytes[2 * i] = static_cast<uint8_t>(c.groups[i] >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(c.groups[i]);
        }
        // vswsFormatIPv6 is given no size, so the caller has to supply the full kIPv6TextSize. The
        // longest row, eight groups of FFFF, takes 39 characters and a terminator.
        char text[kIPv6TextSize];
        EXPECT_EQ(vswsFormatIPv6(bytes, text), 0) << c.text;
        EXPECT_STREQ(text, c.text);
    }
    char text[kIPv6TextSize];
    EXPECT_EQ(vswsFormatIPv6(nullptr, text), kTextFailed);
    const uint8_t zero[16] = {};
    EXPECT_EQ(vswsFormatIPv6(zero, nullptr), kTextFailed);
}

// Fixes each field's offset as well as the total, since two fields could change places without
// altering the size. The 16 address bytes run from 8 to 23 and the scope fills the last four.
TEST(AddressRecord, HasTheTwentyEightByteLayout) {
    EXPECT_EQ(sizeof(SocketAddressRecord), 28u);
    EXPECT_EQ(offsetof(SocketAddressRecord, port), 0u);
    EXPECT_EQ(offsetof(SocketAddressRecord, reserved), 2u);
    EXPECT_EQ(offsetof(SocketAddressRecord, family), 4u);
    EXPECT_EQ(offsetof(SocketAddressRecord, address), 8u);
    EXPECT_EQ(offsetof(SocketAddressRecord, scope), 24u);
}

TEST(SocketAddress, DefaultIsFamilyZeroWithZeroBytesAndHasNoText) {
    VComSocketAddress address;
    EXPECT_EQ(address.family(), kFamilyNone);
    EXPECT_EQ(address.scope(), 0u);
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(address.bytes(), zero, 16), 0);
    char text[kIPv6TextSize];
    // Family zero has no text form, so a buffer of ample size does not help.
    EXPECT_EQ(address.toText(text, sizeof text), kTextFailed);
}

TEST(SocketAddress, ParsedAnyAddressAndFailedParse) {
    VComSocketAddress address;
    EXPECT_EQ(address.setIPv4Text("0.0.0.0"), 0);
    EXPECT_EQ(address.family(), kFamilyIPv4);
    EXPECT_EQ(address.setIPv4Text("10.1.2.3"), 0);
    EXPECT_EQ(address.setIPv4Text("10.1.2"), kTextFailed);
    char text[16];
    ASSERT_EQ(address.toText(text, sizeof text), 0);
    EXPECT_STREQ(text, "10.1.2.3"); // unchanged by the failed parse
    EXPECT_EQ(address.toText(text, 8), kTextFailed);
    EXPECT_EQ(address.toText(nullptr, 8), kTextFailed);
}

TEST(SocketAddress, IPv6TextAndRecordRoundTrip) {
    uint8_t bytes[16] = {};
    bytes[0] = 0xFE;
    bytes[1] = 0x80;
    bytes[15] = 0x01;
    VComSocketAddress address;
    // The scope of 7 travels in the record but does not appear in the text.
    address.setIPv6(bytes, 7);
    char text[kIPv6TextSize];
    ASSERT_EQ(address.toText(text, sizeof text), 0);
    EXPECT_STREQ(text, "FE80::1");
    EXPECT_EQ(address.toText(text, 7), kTextFailed); // 8 bytes needed

    // The port is not part of the address; it is supplied when the record is made, and fromRecord
    // gives back an equal address whatever the port was.
    const SocketAddressRecord record = address.toRecord(49344);
    EXPECT_EQ(record.port, 49344);
    EXPECT_EQ(record.reserved, 0);
    EXPECT_EQ(record.family, kFamilyIPv6);
    EXPECT_EQ(record.scope, 7u);
    EXPECT_EQ(std::memcmp(record.address, bytes, 16), 0);
    EXPECT_TRUE(VComSocketAddress::fromRecord(record) == address);
    VComSocketAddress copy = address;
    // A null pointer is accepted here and still switches the family to IPv4, which is enough to
    // make the copy unequal to the original.
    copy.setIPv4(nullptr);
    EXPECT_FALSE(copy == address);
    EXPECT_EQ(copy.family(), kFamilyIPv4);
}

} // namespace
} // namespace Quillet::testing_support::vcom_tests
