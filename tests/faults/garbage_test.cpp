// Bytes that are not the console's frames: megabytes of random bytes, of
// start bytes and of data bytes without an end; every key that carries a
// payload with payloads of the wrong length; every key the module does not
// know. None of it may act on the host, and a hello after each is answered.
#include <gtest/gtest.h>

#include <random>

#include "protocol/frame_format.h"
#include "protocol/message_catalogue.h"
#include "tests/faults/fault_fixture.h"

namespace Quillet::testing_support::faults_tests {
namespace {

constexpr size_t npos = std::string::npos;
constexpr size_t kGarbageBytes = 2u * 1024u * 1024u;
// Megabytes go through a loaded machine (or Wine) at a few MB a second.
constexpr uint32_t kBulkSendMs = 120000;
// The host runs its idle loop often, so that megabytes pass in seconds.
const std::vector<std::string> kQuickHost{"--idle-ms", "1"};

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

Bytes randomBytes(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(generator() & 0xFF);
    return bytes;
}

Bytes dataBytesWithoutEnd(size_t count) {
    Bytes bytes = consoleFrame({0x00, 0x00, 0x00});
    bytes.pop_back(); // a frame begun, never ended
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(i % 0x80));
    return bytes;
}

struct GarbageCase {
    const char* testName;
    const char* name;
    Bytes (*make)();
};

const GarbageCase kGarbageCases[] = {
    {"RandomBytes", "2 MB of random bytes", [] { return randomBytes(kGarbageBytes, 49344); }},
    {"StartBytes", "2 MB of 0xF0", [] { return Bytes(kGarbageBytes, 0xF0); }},
    {"DataBytesWithoutAnEnd", "a frame header and 2 MB of data bytes without an end",
     [] { return dataBytesWithoutEnd(kGarbageBytes); }},
};

void PrintTo(const GarbageCase& garbage, std::ostream* out) { *out << garbage.name; }

class GarbageConsole : public FaultSuite {
protected:
    // Sends the bytes, then a hello that must be answered; nothing of it
    // may act on the host.
    void sendAndExpectNothing(RawConsole& console, const Bytes& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        const size_t mark = host.lineCount();
        const size_t received = console.received().size();
        ASSERT_TRUE(console.send(bytes, kBulkSendMs)) << context();
        ASSERT_TRUE(console.send(helloFrame())) << context();
        EXPECT_TRUE(console.receiveUntil(helloReplyFrame(), received, kAnswerMs * 2))
            << (console.closedByModule() ? "closed by the module\n" : "") << context();
        EXPECT_EQ(effectLines(mark), 0u) << context();
    }

    void endConsole(RawConsole& console, const std::string& what) {
        const size_t mark = host.lineCount();
        console.close();
        ASSERT_TRUE(waitConsoleGone(mark)) << context();
        expectServedAgain(what);
    }
};

class Garbage : public GarbageConsole, public ::testing::WithParamInterface<GarbageCase> {};

TEST_P(Garbage, ActsOnNothingAndTheNextHelloIsAnswered) {
    const GarbageCase& garbage = GetParam();
    ASSERT_NO_FATAL_FAILURE(startHost(kQuickHost));
    RawConsole console;
    ASSERT_TRUE(console.connect(port));
    sendAndExpectNothing(console, garbage.make(), garbage.name);
    endConsole(console, garbage.name);
}

INSTANTIATE_TEST_SUITE_P(Faults, Garbage, ::testing::ValuesIn(kGarbageCases),
                         [](const ::testing::TestParamInfo<GarbageCase>& param) {
                             return std::string(param.param.testName);
                         });

// A payload of the message's layout, to cut short and to lengthen. Texts
// name things that exist, so that a frame taken whole would act.
Bytes validPayload(const KeyEntry& entry) {
    switch (entry.shape) {
    case PayloadShape::SevenBitValue:
        return {0x05};
    case PayloadShape::Number:
        return {0x00, 0x02};
    case PayloadShape::Text:
        return {0x07, '0', ':', '0', '0', ':', '3', '0'};
    case PayloadShape::TextAndNumber:
        return {0x02, '1', '2', 0x07, 0x68};
    case PayloadShape::PeerValues:
        return {0x00, 0x1E, 0x00, 0x00};
    case PayloadShape::NumberedTitle:
        return {0x00, 0x01, 0x05, 'S', 't', 'a', 'l', 'e'};
    case PayloadShape::TrackList:
        return {0x02, 0x00, 0x01, 0x05, 'S', 't', 'a', 'l', 'e', 0x01, 0x02, 0x03, 'O', 'l', 'd'};
    case PayloadShape::ColourTable:
        return {0x01, 0x03, 0x01, 0x7F, 0x00, 0x00, 0x00, 0x10};
    case PayloadShape::MeterLevels:
        return {0x01, 0x40, 0x40, 0x01, 0x30, 0x30};
    case PayloadShape::MarkerList:
        return {0x00, 0x01, 0x00, 0x02, 0x01, '1', 0x01, 'A'};
    case PayloadShape::MarkerListWide:
        return {0x00, 0x01, 0x00, 0x02, 0x01, '1', 0x03, 'A', 0x00, 0x00};
    case PayloadShape::None:
        break;
    }
    return {};
}

// Every shorter prefix and the payload with one and with two bytes more.
std::vector<Bytes> wrongLengths(const Bytes& payload) {
    std::vector<Bytes> wrong;
    for (size_t n = 0; n < payload.size(); ++n)
        wrong.emplace_back(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
    wrong.push_back(payload + Bytes{0x01});
    wrong.push_back(payload + Bytes{0x01, 0x02});
    return wrong;
}

// Keys without a payload take their hook whatever follows the key, as
// the frame's definition says; every other key refuses a payload of the
// wrong length and changes nothing.
TEST_F(GarbageConsole, EveryKeyWithPayloadsOfTheWrongLengthActsOnNothing) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    RawConsole console;
    ASSERT_TRUE(console.connect(port));
    ASSERT_TRUE(console.send(helloFrame()));
    ASSERT_TRUE(console.receiveUntil(helloReplyFrame(), 0)) << context();
    for (const KeyEntry& entry : kKeyTable) {
        if (entry.shape == PayloadShape::None)
            continue;
        Bytes frames;
        for (const Bytes& payload : wrongLengths(validPayload(entry)))
            append(frames, consoleFrame(entry.key, payload));
        sendAndExpectNothing(console, frames, entry.name);
    }

    // What the refused track lists held is gone: a well-formed one renames
    // its track and nothing else.
    const size_t mark = host.lineCount();
    ASSERT_TRUE(console.send(consoleFrame({0x01, 0x00, 0x00}, {0x01, 0x02, 0x00, 0x03, 'N', 'e', 'w'})));
    EXPECT_NE(waitHostLine("host: rename track 3 \"New\"", mark), npos) << context();
    ASSERT_NE(waitHostLine("host: commit", mark), npos) << context();
    EXPECT_EQ(host.count("host: rename", mark), 1u) << context();
    endConsole(console, "payloads of the wrong length");
}

TEST_F(GarbageConsole, EveryUnknownKeyActsOnNothing) {
    ASSERT_NO_FATAL_FAILURE(startHost(kQuickHost));
    RawConsole console;
    ASSERT_TRUE(console.connect(port));
    ASSERT_TRUE(console.send(helloFrame()));
    ASSERT_TRUE(console.receiveUntil(helloReplyFrame(), 0)) << context();
    // Every key of 7-bit bytes that is not in the table, one category at a
    // time: 16384 frames of 9 bytes each.
    const size_t start = host.lineCount();
    size_t unknown = 0;
    for (uint32_t category = 0; category < 0x80; ++category) {
        Bytes frames;
        frames.reserve(0x4000 * 9);
        for (uint32_t sub = 0; sub < 0x80; ++sub) {
            for (uint32_t command = 0; command < 0x80; ++command) {
                const MessageKey key{static_cast<uint8_t>(category), static_cast<uint8_t>(sub),
                                     static_cast<uint8_t>(command)};
                if (findKey(key) != nullptr)
                    continue;
                append(frames, consoleFrame(key));
                ++unknown;
            }
        }
        // The console stays linked: its hellos go on between the runs.
        if (category % 16 == 15)
            append(frames, helloFrame());
        ASSERT_TRUE(console.send(frames, kBulkSendMs)) << "category " << category << "\n" << context();
        ASSERT_EQ(effectLines(start), 0u) << "up to category " << category << "\n" << context();
        console.receive(0);
    }
    EXPECT_EQ(unknown, 0x80u * 0x80u * 0x80u - kKeyCount);
    // Keys with a byte of 0x80 or above (no key has one; 0xF7 would end the
    // frame) at each place, the other two bytes from the known keys' bytes.
    const uint8_t others[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x40, 0x41, 0x4C, 0x7F};
    Bytes high;
    for (int place = 0; place < 3; ++place) {
        for (uint32_t value = 0x80; value <= 0xFF; ++value) {
            if (value == kFrameEnd)
                continue;
            for (const uint8_t a : others) {
                for (const uint8_t b : others) {
                    uint8_t key[3] = {};
                    key[place] = static_cast<uint8_t>(value);
                    key[(place + 1) % 3] = a;
                    key[(place + 2) % 3] = b;
                    append(high, consoleFrame({key[0], key[1], key[2]}));
                }
            }
        }
    }
    ASSERT_TRUE(console.send(high, kBulkSendMs)) << context();
    // Answered after all of them: none of them acted.
    sendAndExpectNothing(console, {}, "every unknown key");
    EXPECT_EQ(effectLines(start), 0u) << context();
    EXPECT_FALSE(console.closedByModule());
    endConsole(console, "every unknown key");
}

} // namespace
} // namespace Quillet::testing_support::faults_tests
