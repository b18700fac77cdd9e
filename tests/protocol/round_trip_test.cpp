// Build a frame on one handler, hand it to handleMessage of another, and
// read back what its hook received.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "protocol/frame_format.h"
#include "protocol/list_readers.h"
#include "protocol/value_encoding.h"
#include "tests/protocol/probe_handler.h"

namespace Quillet::testing_support::protocol_tests {
namespace {

using Build = std::function<bool(KXMessageHandler&)>;

// Sends through build, delivers every frame to a fresh receiver and returns
// the hook calls it saw; each frame must reach exactly one hook.
std::vector<HookCall> deliver(const Build& build, bool expectAccepted = true) {
    // Sender and receiver are separate handlers, so nothing the sender remembers can help the
    // receiver. ProbeHandler keeps the frames in memory in the order sent, and nothing is
    // delivered until build has returned.
    ProbeHandler sender;
    EXPECT_TRUE(build(sender));
    ProbeHandler receiver;
    for (const Bytes& frame : sender.frames) {
        // The checks here are EXPECT because the ASSERT macros return without a value, which does
        // not compile in a function that returns one.
        EXPECT_LE(frame.size(), kFrameCapacity);
        // handleMessage is expected to give the hook's own answer. A refused frame still leaves
        // its call in the receiver, because the probe records before it asks the base hook; that
        // is how payloads of refused messages can be examined.
        EXPECT_EQ(handle(receiver, frame), expectAccepted);
    }
    EXPECT_EQ(receiver.calls.size(), sender.frames.size());
    return receiver.calls;
}

// The payload of the one frame that build sends, as its hook received it.
Bytes payloadVia(const Build& build, const std::string& hook, bool expectAccepted = true) {
    // Meant for builders that send a single frame; those that page a queue over several frames go
    // through sendAll instead.
    const auto calls = deliver(build, expectAccepted);
    // Indexing calls[0] below needs this guard. The empty result is left for the size or content
    // checks of the caller to reject.
    if (calls.size() != 1)
        return {};
    EXPECT_EQ(calls[0].hook, hook);
    EXPECT_TRUE(calls[0].hasPayload);
    return calls[0].payload;
}

// Reads a counted text at pos and moves pos past its count byte and its bytes, so the caller can
// compare pos with the payload size or go on to the next field. If the read fails, length stays 0
// and the result is an empty string, so the uninitialised buffer is not read.
std::string textOf(const Bytes& payload, uint32_t& pos) {
    char text[kTextCapacity];
    int32_t length = 0;
    EXPECT_TRUE(readCountedText(payload, pos, text, &length));
    return std::string(text, static_cast<size_t>(length));
}

TEST(RoundTrip, KeysWithoutPayload) {
    using Send = bool (KXMessageHandler::*)();
    // Pointers to members of the base class let one loop drive builders of the same signature. The
    // pairing of builder and hook is written out by hand, so a builder that sends a neighbouring
    // key is caught by the name check.
    const struct {
        Send send;
        const char* hook;
    } cases[] = {
        {&KXMessageHandler::sendHello, "onHello"},
        {&KXMessageHandler::sendHelloReply, "onHelloReply"},
        {&KXMessageHandler::sendTrackListRequest, "onTrackListRequest"},
        {&KXMessageHandler::sendColourTableRequest, "onColourTableRequest"},
        {&KXMessageHandler::sendChannelCountRequest, "onChannelCountRequest"},
        {&KXMessageHandler::sendMeterReset, "onMeterReset"},
        {&KXMessageHandler::sendMarkerAck, "onMarkerAck"},
        {&KXMessageHandler::sendMarkerListStart, "onMarkerListStart"},
        {&KXMessageHandler::sendNoCurrentMarker, "onNoCurrentMarker"},
        {&KXMessageHandler::sendCurrentMarkerRequest, "onCurrentMarkerRequest"},
        {&KXMessageHandler::sendLocateMarkerRelease, "onLocateMarkerRelease"},
    };
    for (const auto& c : cases) {
        // Capturing c by reference is fine, as deliver runs the lambda before it returns.
        const auto calls = deliver([&](KXMessageHandler& h) { return (h.*c.send)(); });
        // ASSERT ends the test here, since the lines below index the first call.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].hook, c.hook);
        // hasPayload tells a hook without a payload parameter from one that was handed a payload
        // of length zero; payload.size() would be 0 in both cases.
        EXPECT_FALSE(calls[0].hasPayload);
    }
}

// Runs the four control messages for the whole range of controls, 52 deliveries with 13 controls.
TEST(RoundTrip, ControlKeysCarryTheirControl) {
    using Send = bool (KXMessageHandler::*)(ControlIndex);
    const struct {
        Send send;
        const char* hook;
    } cases[] = {{&KXMessageHandler::sendLampOff, "onLampOff"},
                 {&KXMessageHandler::sendLampOn, "onLampOn"},
                 {&KXMessageHandler::sendKeyRelease, "onKeyRelease"},
                 {&KXMessageHandler::sendKeyPress, "onKeyPress"}};
    for (const auto& c : cases) {
        for (int j = 0; j < kControlCount; ++j) {
            const auto calls = deliver([&](KXMessageHandler& h) { return (h.*c.send)(static_cast<ControlIndex>(j)); });
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].hook, c.hook);
            // A hook recorded without its control would leave -1 here, which equals no j.
            EXPECT_EQ(calls[0].control, j);
        }
    }
}

// These four messages carry a single fourteen-bit number as their whole payload, high seven bits
// first.
TEST(RoundTrip, Numbers) {
    using Send = bool (KXMessageHandler::*)(int32_t);
    const struct {
        Send send;
        const char* hook;
    } cases[] = {{&KXMessageHandler::sendMeterRequest, "onMeterRequest"},
                 {&KXMessageHandler::sendCurrentMarker, "onCurrentMarker"},
                 {&KXMessageHandler::sendLocateMarker, "onLocateMarker"},
                 {&KXMessageHandler::sendTimeDisplayInterval, "onTimeDisplayInterval"}};
    for (const auto& c : cases) {
        // The values sit around the edges of the encoding: 127 is the last that leaves the first
        // byte 0, 128 becomes 01 00, and 0x3FFF (16383 = 127 * 128 + 127) is the largest that two
        // seven-bit bytes can hold.
        for (int32_t value : {0, 1, 20, 127, 128, 1000, 0x3FFE, 0x3FFF}) {
            SCOPED_TRACE(std::string(c.hook) + " " + std::to_string(value));
            const Bytes payload = payloadVia([&](KXMessageHandler& h) { return (h.*c.send)(value); }, c.hook);
            // The two readers take a bare pointer and read two bytes, so the size has to be
            // settled first.
            ASSERT_EQ(payload.size(), 2u);
            // both reading rules give the value back, since the first byte is masked
            EXPECT_EQ(readNumberMasked(payload.data()), value);
            EXPECT_EQ(readNumberFirstWhole(payload.data()), value);
        }
    }
}

TEST(RoundTrip, SevenBitValues) {
    // Both ends of the seven-bit range and two values between them; the payload is the value
    // itself in one byte.
    for (int32_t value : {0, 1, 64, 127}) {
        const Bytes count =
            payloadVia([&](KXMessageHandler& h) { return h.sendChannelCount(value); }, "onChannelCount");
        EXPECT_EQ(count, (Bytes{static_cast<uint8_t>(value)}));
    }
    // The run 1, 2, 3, 4 is the one that exposes swapped arguments, which four equal values cannot
    // show. Only the first list names its type; the others are converted to it.
    for (const auto& values : {std::vector<int32_t>{0, 30, 0, 0}, {127, 127, 127, 127}, {1, 2, 3, 4}}) {
        const Bytes peer =
            payloadVia([&](KXMessageHandler& h) { return h.sendPeerInfo(values[0], values[1], values[2], values[3]); },
                       "onPeerInfo");
        // Parentheses select the iterator-range constructor, which narrows the int32_t values to
        // bytes.
        EXPECT_EQ(peer, Bytes(values.begin(), values.end()));
    }
}

// The payload of these messages is one counted text and nothing more.
TEST(RoundTrip, Texts) {
    using Send = bool (KXMessageHandler::*)(const char*, int32_t);
    const struct {
        Send send;
        const char* hook;
    } cases[] = {{&KXMessageHandler::sendAddMarker, "onAddMarker"},
                 {&KXMessageHandler::sendRemainingRecordTime, "onRemainingRecordTime"},
                 {&KXMessageHandler::sendRecordingTime, "onRecordingTime"},
                 {&KXMessageHandler::sendRecordingTimeTotal, "onRecordingTimeTotal"},
                 {&KXMessageHandler::sendLocateTime, "onLocateTime"}};
    // 127 bytes is the longest text a builder accepts. Odd positions hold 0xE9 and even ones run
    // from 0x20 up to 0x78, so the text mixes bytes above and below 0x80 and would reveal a path
    // that clears the high bit.
    std::string longest;
    for (int i = 0; i < 127; ++i)
        longest += static_cast<char>(i % 2 ? 0xE9 : 0x20 + i % 90);
    for (const auto& c : cases) {
        for (const std::string& text : {std::string("x"), std::string("00:01:02:03"), longest}) {
            SCOPED_TRACE(std::string(c.hook) + " " + std::to_string(text.size()));
            const Bytes payload = payloadVia(
                [&](KXMessageHandler& h) { return (h.*c.send)(text.data(), static_cast<int32_t>(text.size())); },
                c.hook);
            uint32_t pos = 0;
            EXPECT_EQ(textOf(payload, pos), text);
            // Ending exactly at the payload's end shows that nothing follows the text:
            // "00:01:02:03" has 11 characters, so pos ends at 12.
            EXPECT_EQ(pos, payload.size());
        }
    }
}

TEST(RoundTrip, TimeDisplayAndNumberedTitle) {
    const std::string longest(127, '9');
    // Plain pairs rather than structured bindings: clang 14 cannot capture a
    // binding in a lambda (C++20 allows it, clang 16 implements it).
    for (const std::pair<std::string, int32_t>& c :
         {std::pair<std::string, int32_t>{"0", 0}, {"1:02:03.004", 1000}, {longest, 0x3FFF}}) {
        const std::string& text = c.first;
        const int32_t value = c.second;
        const Bytes payload = payloadVia(
            [&](KXMessageHandler& h) {
                return h.sendTimeDisplay(text.data(), static_cast<int32_t>(text.size()), value);
            },
            "onTimeDisplay");
        uint32_t pos = 0;
        EXPECT_EQ(textOf(payload, pos), text);
        // Two bytes remain after the text, for the interval-like number that follows it. For
        // "1:02:03.004" the text takes 1 + 11 bytes and the payload is 14 long, ending in 07 68
        // for 1000.
        ASSERT_EQ(payload.size(), pos + 2);
        EXPECT_EQ(readNumberMasked(payload.data() + pos), value);
    }
    for (const std::pair<int32_t, std::string>& c : {std::pair<int32_t, std::string>{0, "a"}, {127, longest}}) {
        const int32_t number = c.first;
        const std::string& text = c.second;
        const Bytes payload = payloadVia(
            [&](KXMessageHandler& h) {
                return h.sendNumberedTitle(number, text.data(), static_cast<int32_t>(text.size()));
            },
            "onNumberedTitle");
        // The shortest title payload checked has four bytes; three are enough for the two number
        // bytes and the count byte read next.
        ASSERT_GE(payload.size(), 3u);
        // The number is found in the second byte, behind a zero byte, and the counted text starts
        // at offset 2. Number 0 with "a" therefore travels as 00 00 01 61.
        EXPECT_EQ(payload[0], 0);
        EXPECT_EQ(payload[1], number);
        uint32_t pos = 2;
        EXPECT_EQ(textOf(payload, pos), text);
        EXPECT_EQ(pos, payload.size());
    }
}

TEST(RoundTrip, MeterLevels) {
    // The two counts vary independently, so a builder that used one count for both pairs of runs
    // would fail whenever they differ.
    for (int32_t count : {1, 64, 127}) {
        for (int32_t stereoCount : {1, 2, 127}) {
            std::vector<int32_t> a(count), b(count), s(stereoCount), t(stereoCount);
            for (int32_t i = 0; i < count; ++i) {
                // One run rises while the other falls from 127, so exchanged or shifted runs give
                // different bytes.
                a[i] = i;
                b[i] = 127 - i;
            }
            for (int32_t i = 0; i < stereoCount; ++i) {
                // The remainder keeps the value in seven bits: i = 19 gives 133 % 128 = 5. As 7
                // and 128 share no factor, the values do not repeat within a run.
                s[i] = (i * 7) % 128;
                t[i] = 127;
            }
            // the console never sends meter levels, so the base hook refuses them
            const Bytes payload = payloadVia(
                [&](KXMessageHandler& h) {
                    return h.sendMeterLevels(a.data(), b.data(), count, s.data(), t.data(), stereoCount);
                },
                "onMeterLevels", false);
            // Layout: the count, both level runs one after the other, the stereo count, then both
            // stereo runs. With count 1 and stereoCount 2 that is 01 00 7F 02 00 07 7F 7F. The
            // largest case takes 2 + 4 * 127 = 510 bytes and must still fit one frame.
            Bytes expected = {static_cast<uint8_t>(count)};
            for (auto* run : {&a, &b}) {
                for (int32_t v : *run)
                    expected.push_back(static_cast<uint8_t>(v));
            }
            expected.push_back(static_cast<uint8_t>(stereoCount));
            for (auto* run : {&s, &t}) {
                for (int32_t v : *run)
                    expected.push_back(static_cast<uint8_t>(v));
            }
            EXPECT_EQ(payload, expected) << count << ' ' << stereoCount;
        }
    }
}

// ---- lists: boundary records, and queues that fill several frames ----

TrackRequest trackRequest(int32_t track, int32_t colour, int32_t nameLength, char fill) {
    // nameLength must not exceed the record's name buffer, because memset writes that many bytes
    // unchecked. With 0 the name is left as constructed.
    TrackRequest r;
    r.trackIndex = track;
    r.colourIndex = colour;
    std::memset(r.name, fill, static_cast<size_t>(nameLength));
    r.nameLength = nameLength;
    return r;
}

// Fills the position with repeating digits and the name with rising bytes, so a lost or moved byte
// is noticed; positionLength 3 gives "012". The name bytes may pass 0x7F: fill 0x20 with 127 bytes
// ends at 0x9E, which the 8-bit marker list brings back as 0x1E. Both lengths must fit the buffers
// of the record.
MarkerRecord markerRecord(int32_t number, int32_t positionLength, int32_t nameLength, uint8_t fill) {
    MarkerRecord r;
    r.number = number;
    for (int32_t i = 0; i < positionLength; ++i)
        r.positionText[i] = static_cast<char>('0' + i % 10);
    r.positionTextLength = positionLength;
    for (int32_t i = 0; i < nameLength; ++i)
        r.name[i] = static_cast<char>(fill + i);
    r.nameLength = nameLength;
    return r;
}

// Sends the queue with build until it is empty; returns the frames.
template <class Queue>
std::vector<Bytes> sendAll(Queue& queue, bool (KXMessageHandler::*send)(Queue*)) {
    // The queue is passed by reference and emptied, so callers send a copy and keep the original
    // to compare with.
    ProbeHandler sender;
    // A send takes out what fits its frame and leaves the rest for the next call. The guard bounds
    // the loop at 1000 sends, so a builder that reports success without removing a record ends in
    // the failure below instead of hanging.
    for (int guard = 0; !queue.empty() && guard < 1000; ++guard)
        EXPECT_TRUE((sender.*send)(&queue));
    EXPECT_TRUE(queue.empty());
    return sender.frames;
}

TEST(RoundTrip, TrackListsPageAcrossFrames) {
    TrackRequestQueue sent;
    sent.push_back(trackRequest(0, 0, 0, 'a'));
    // Track, colour and name length at 127 together; the record before it has them at 0.
    sent.push_back(trackRequest(127, 127, 127, static_cast<char>(0xE9)));
    for (int i = 0; i < 400; ++i)
        sent.push_back(trackRequest(i % 128, i % 8, 1 + i % 127, static_cast<char>('a' + i % 26)));
    TrackRequestQueue queue = sent;
    const auto frames = sendAll(queue, &KXMessageHandler::sendTrackList);
    // Only a lower bound, since the number of records in a frame varies with the lengths of their
    // names.
    EXPECT_GE(frames.size(), 4u);

    // Declared outside the loop: the reader appends to it, so the final comparison also proves the
    // order of records across frames.
    TrackRequestQueue received;
    for (const Bytes& frame : frames) {
        ASSERT_LE(frame.size(), kFrameCapacity);
        ProbeHandler receiver;
        ASSERT_TRUE(handle(receiver, frame));
        ASSERT_EQ(receiver.calls.size(), 1u);
        const Bytes& payload = receiver.calls[0].payload;
        ASSERT_TRUE(TrackListReader(payload.data(), static_cast<uint32_t>(payload.size()), &received));
    }
    // Sizes must agree before the loop indexes both queues with the same i.
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(received[i].trackIndex, sent[i].trackIndex);
        EXPECT_EQ(received[i].colourIndex, sent[i].colourIndex);
        ASSERT_EQ(received[i].nameLength, sent[i].nameLength);
        EXPECT_EQ(std::memcmp(received[i].name, sent[i].name, static_cast<size_t>(sent[i].nameLength)), 0);
    }
}

TEST(RoundTrip, ColourTablesPageAcrossFrames) {
    // The second entry holds the largest index and the largest fourteen-bit components. The
    // entries added below go above 255 in red and blue as well, so components cut to eight bits
    // would be noticed.
    ColourEntryQueue sent = {{0, 0, 0, 0}, {127, 0x3FFF, 0x3FFF, 0x3FFF}};
    for (int i = 0; i < 300; ++i)
        sent.push_back({i % 128, i, 255 - i % 256, i * 3});
    ColourEntryQueue queue = sent;
    const auto frames = sendAll(queue, &KXMessageHandler::sendColourTable);
    // The count can be exact here: 302 entries split into 127 + 127 + 48.
    EXPECT_EQ(frames.size(), 3u); // 127 entries per frame

    ColourEntryQueue received;
    for (const Bytes& frame : frames) {
        ProbeHandler receiver;
        ASSERT_TRUE(handle(receiver, frame));
        const Bytes& payload = receiver.calls.at(0).payload;
        ASSERT_TRUE(ColourTableReader(payload.data(), static_cast<uint32_t>(payload.size()), &received));
    }
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(received[i].index, sent[i].index);
        EXPECT_EQ(received[i].red, sent[i].red);
        EXPECT_EQ(received[i].green, sent[i].green);
        EXPECT_EQ(received[i].blue, sent[i].blue);
    }
}

// The marker lists page across frames; every page but the last is full:
// the record that opened the next page would not have fitted.
void checkMarkerPaging(bool wide) {
    // Starts with an empty record and one at the upper limits. The wide name stops at 126 bytes
    // because its units take two bytes apiece; for the same reason the 600 records below use 2 *
    // (i % 64).
    MarkerRecordQueue sent;
    sent.push_back(markerRecord(0, 0, 0, 0));
    sent.push_back(markerRecord(0x3FFF, 127, wide ? 126 : 127, wide ? 0x00 : 0x20));
    for (int i = 0; i < 600; ++i)
        sent.push_back(markerRecord(i, i % 12, wide ? 2 * (i % 64) : i % 100, static_cast<uint8_t>(0x30 + i % 40)));
    MarkerRecordQueue queue = sent;
    const auto frames =
        sendAll(queue, wide ? &KXMessageHandler::sendMarkerListWide : &KXMessageHandler::sendMarkerList);
    EXPECT_GE(frames.size(), 5u);

    MarkerRecordQueue received;
    for (size_t f = 0; f < frames.size(); ++f) {
        const Bytes& frame = frames[f];
        ASSERT_LE(frame.size(), kFrameCapacity);
        ProbeHandler receiver;
        ASSERT_TRUE(handle(receiver, frame));
        const Bytes& payload = receiver.calls.at(0).payload;
        const size_t before = received.size();
        const auto reader = wide ? MarkerListWideReader : MarkerListReader;
        ASSERT_TRUE(reader(payload.data(), static_cast<uint32_t>(payload.size()), &received));
        // The first two bytes of a page hold the number of its records, compared here with how
        // many the reader appended.
        EXPECT_EQ(readNumberMasked(payload.data()), static_cast<int32_t>(received.size() - before));
        // The last page may be part empty, and there is no next record to measure it against.
        if (f + 1 < frames.size()) {
            // Records arrive in order, so the number received so far is the index of the record
            // that opens the next page.
            const MarkerRecord& next = sent[received.size()];
            // A two-byte unit grows to three bytes on the wire, bounded by the 127 bytes of a
            // counted text: 20 name bytes count as 30, while 100 would be 150 and count as 127.
            const int32_t nameBound = wide ? std::min(3 * (next.nameLength / 2), 127) : next.nameLength;
            // The 4 covers what a record takes besides its two texts. Equality passes too, so a
            // record that would have filled the payload exactly may also open a new page.
            EXPECT_GE(payload.size() + next.positionTextLength + nameBound + 4, kPayloadCapacity);
        }
    }
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].number, sent[i].number);
        ASSERT_EQ(received[i].positionTextLength, sent[i].positionTextLength);
        EXPECT_EQ(std::memcmp(received[i].positionText, sent[i].positionText,
                              static_cast<size_t>(sent[i].positionTextLength)),
                  0);
        // A wide name is cut to whole units: 42 units make 126 encoded bytes, while 43 would make
        // 129 and exceed 127. So at most 42 * 2 = 84 name bytes come back, and the 126-byte name
        // of the second record returns as 84.
        const int32_t nameLength = wide ? std::min(sent[i].nameLength, 84) : sent[i].nameLength;
        ASSERT_EQ(received[i].nameLength, nameLength);
        for (int32_t k = 0; k < nameLength; ++k) {
            // the 8-bit list clears the high bit of text bytes; units travel whole
            const auto expected = static_cast<uint8_t>(wide ? sent[i].name[k] : sent[i].name[k] & 0x7F);
            EXPECT_EQ(static_cast<uint8_t>(received[i].name[k]), expected);
        }
    }
}

TEST(RoundTrip, MarkerListsPageAcrossFrames) { checkMarkerPaging(false); }
TEST(RoundTrip, WideMarkerListsPageAcrossFrames) { checkMarkerPaging(true); }

TEST(RoundTrip, WideNamesKeepEveryUnit) {
    MarkerRecord record = markerRecord(9, 3, 0, 0);
    // The units step over the edges of the three-byte form, such as 0x3FFF to 0x4000, where the
    // third byte comes into use. 0xD800 is half a surrogate pair and must pass unchanged: units
    // are carried without being checked as UTF-16.
    const char16_t units[] = {0x0000, 0x0041, 0x00E9, 0x3FFF, 0x4000, 0x8000, 0xD800, 0xFFFF};
    for (char16_t unit : units) {
        // High byte first, as the record stores it. The eight units fill 16 bytes, well below the
        // 84 at which wide names are cut.
        record.name[record.nameLength++] = static_cast<char>(unit >> 8);
        record.name[record.nameLength++] = static_cast<char>(unit & 0xFF);
    }
    MarkerRecordQueue queue = {record};
    const Bytes payload =
        payloadVia([&](KXMessageHandler& h) { return h.sendMarkerListWide(&queue); }, "onMarkerListWide");
    MarkerRecordQueue received;
    ASSERT_TRUE(MarkerListWideReader(payload.data(), static_cast<uint32_t>(payload.size()), &received));
    ASSERT_EQ(received.size(), 1u);
    // Comparing vectors checks the length together with the bytes.
    EXPECT_EQ(Bytes(received[0].name, received[0].name + received[0].nameLength),
              Bytes(record.name, record.name + record.nameLength));
}

} // namespace
} // namespace Quillet::testing_support::protocol_tests
