// The builders: exact frames, refusals, and the answer of transmit.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "protocol/kx_message_handler.h"
#include "protocol/message_catalogue.h"
#include "tests/protocol/builder_samples.h"
#include "tests/protocol/frame_vectors.h"
#include "tests/protocol/message_tables.h"
#include "tests/protocol/probe_handler.h"

namespace Quillet::testing_support::protocol_tests {
namespace {

struct ExactCase {
    const char* label;
    Build build;
    Bytes expected;
};

TEST(Builders, ExactFrames) {
    const ExactCase cases[] = {
        {"hello", [](KXMessageHandler& h) { return h.sendHello(); }, frame(0x00, 0x00, 0x00)},
        {"hello reply", [](KXMessageHandler& h) { return h.sendHelloReply(); }, frame(0x00, 0x40, 0x00)},
        {"track list request", [](KXMessageHandler& h) { return h.sendTrackListRequest(); }, frame(0x01, 0x40, 0x00)},
        {"colour table request", [](KXMessageHandler& h) { return h.sendColourTableRequest(); }, frame(0x01, 0x41, 0x00)},
        {"channel count request", [](KXMessageHandler& h) { return h.sendChannelCountRequest(); }, frame(0x01, 0x42, 0x00)},
        {"meter reset", [](KXMessageHandler& h) { return h.sendMeterReset(); }, frame(0x03, 0x40, 0x10)},
        {"marker ack", [](KXMessageHandler& h) { return h.sendMarkerAck(); }, frame(0x04, 0x00, 0x01)},
        {"marker list start", [](KXMessageHandler& h) { return h.sendMarkerListStart(); }, frame(0x04, 0x00, 0x10)},
        {"no current marker", [](KXMessageHandler& h) { return h.sendNoCurrentMarker(); }, frame(0x04, 0x01, 0x10)},
        {"current marker request", [](KXMessageHandler& h) { return h.sendCurrentMarkerRequest(); }, frame(0x04, 0x41, 0x00)},
        {"locate marker release", [](KXMessageHandler& h) { return h.sendLocateMarkerRelease(); }, frame(0x04, 0x41, 0x10)},
        {"lamp on 11", [](KXMessageHandler& h) { return h.sendLampOn(ControlIndex::RecordLock); },
         {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x0B, 0x11, 0xF7}},
        {"key press 4", [](KXMessageHandler& h) { return h.sendKeyPress(ControlIndex::FastForward); },
         {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x44, 0x11, 0xF7}},
        {"channel count 64", [](KXMessageHandler& h) { return h.sendChannelCount(64); }, frame(0x01, 0x02, 0x00, {0x40})},
        {"numbered title", [](KXMessageHandler& h) { return h.sendNumberedTitle(5, "Hi", 2); },
         frame(0x01, 0x03, 0x00, {0x00, 0x05, 0x02, 0x48, 0x69})},
        {"time display", [](KXMessageHandler& h) { return h.sendTimeDisplay("0:00:01", 7, 1000); },
         {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x05, 0x00, 0x00, 0x07, '0', ':', '0', '0', ':', '0', '1', 0x07, 0x68, 0xF7}},
        {"peer info", [](KXMessageHandler& h) { return h.sendPeerInfo(0, 30, 0, 0); },
         {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x06, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0xF7}},
        {"own peer info", [](KXMessageHandler& h) { return h.sendOwnPeerInfo(); },
         {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x06, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0xF7}},
        {"meter request", [](KXMessageHandler& h) { return h.sendMeterRequest(100); }, frame(0x03, 0x40, 0x00, {0x00, 0x64})},
        {"current marker", [](KXMessageHandler& h) { return h.sendCurrentMarker(0x3FFF); },
         frame(0x04, 0x01, 0x00, {0x7F, 0x7F})},
        {"locate marker", [](KXMessageHandler& h) { return h.sendLocateMarker(128); }, frame(0x04, 0x41, 0x11, {0x01, 0x00})},
        {"time display interval", [](KXMessageHandler& h) { return h.sendTimeDisplayInterval(20); },
         frame(0x05, 0x44, 0x11, {0x00, 0x14})},
        {"add marker", [](KXMessageHandler& h) { return h.sendAddMarker("ABC", 3); },
         frame(0x04, 0x42, 0x21, {0x03, 0x41, 0x42, 0x43})},
        {"remaining record time, 8-bit text unchanged",
         [](KXMessageHandler& h) { return h.sendRemainingRecordTime("1\xE9", 2); },
         frame(0x05, 0x01, 0x00, {0x02, 0x31, 0xE9})},
        {"recording time", [](KXMessageHandler& h) { return h.sendRecordingTime("x", 1); }, frame(0x05, 0x02, 0x00, {0x01, 'x'})},
        {"recording time total", [](KXMessageHandler& h) { return h.sendRecordingTimeTotal("y", 1); },
         frame(0x05, 0x03, 0x00, {0x01, 'y'})},
        {"locate time", [](KXMessageHandler& h) { return h.sendLocateTime("12", 2); },
         frame(0x05, 0x40, 0x11, {0x02, '1', '2'})},
        {"meter levels", [](KXMessageHandler& h) { return h.sendMeterLevels(kLevels, kLevels2, 2, kStereo, kStereo2, 1); },
         frame(0x03, 0x00, 0x00, {0x02, 0x05, 0x7F, 0x00, 0x48, 0x01, 0x40, 0x7F})},
        {"marker list wide page",
         [](KXMessageHandler& h) {
             MarkerRecordQueue queue = {wideRecord()};
             return h.sendMarkerListWide(&queue);
         },
         frame(0x04, 0x00, 0x0F, {0x00, 0x01, 0x00, 0x02, 0x01, 0x31, 0x03, 0x41, 0x00, 0x00})},
        {"marker list wide, empty",
         [](KXMessageHandler& h) {
             MarkerRecordQueue queue;
             return h.sendMarkerListWide(&queue);
         },
         frame(0x04, 0x00, 0x0F, {0x00, 0x00})},
        {"marker list",
         [](KXMessageHandler& h) {
             MarkerRecordQueue queue = {wideRecord()};
             return h.sendMarkerList(&queue);
         },
         frame(0x04, 0x00, 0x00, {0x00, 0x01, 0x00, 0x02, 0x01, 0x31, 0x02, 0x00, 0x41})},
        {"track list",
         [](KXMessageHandler& h) {
             TrackRequestQueue queue(1);
             queue[0].trackIndex = 5;
             queue[0].colourIndex = 3;
             queue[0].name[0] = 'A';
             queue[0].nameLength = 1;
             return h.sendTrackList(&queue);
         },
         frame(0x01, 0x00, 0x00, {0x01, 0x05, 0x03, 0x01, 0x41})},
        {"colour table",
         [](KXMessageHandler& h) {
             ColourEntryQueue list = {{1, 255, 0, 7}};
             return h.sendColourTable(&list);
         },
         frame(0x01, 0x01, 0x00, {0x01, 0x01, 0x01, 0x7F, 0x00, 0x00, 0x00, 0x07})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ProbeHandler handler;
        EXPECT_TRUE(c.build(handler));
        ASSERT_EQ(handler.frames.size(), 1u);
        EXPECT_EQ(handler.frames[0], c.expected);
    }
}

TEST(Builders, CategoryTwoFramesFollowTheirRule) {
    using Member = bool (KXMessageHandler::*)(ControlIndex);
    const struct {
        Member build;
        int subBase;
        uint8_t command;
    } blocks[] = {{&KXMessageHandler::sendLampOff, 0x00, 0x10},
                  {&KXMessageHandler::sendLampOn, 0x00, 0x11},
                  {&KXMessageHandler::sendKeyRelease, 0x40, 0x10},
                  {&KXMessageHandler::sendKeyPress, 0x40, 0x11}};
    for (const auto& block : blocks) {
        for (int j = 0; j <= 13; ++j) {
            ProbeHandler handler;
            const bool sent = (handler.*block.build)(static_cast<ControlIndex>(j));
            if (j == 13) {
                EXPECT_FALSE(sent) << "control 13 does not exist";
                EXPECT_TRUE(handler.frames.empty());
                continue;
            }
            EXPECT_TRUE(sent);
            ASSERT_EQ(handler.frames.size(), 1u);
            EXPECT_EQ(handler.frames[0], frame(0x02, static_cast<uint8_t>(block.subBase + j), block.command)) << j;
        }
    }
}

TEST(Builders, RefusedArgumentsSendNothing) {
    const std::string longest(127, 'x');
    const std::string tooLong(128, 'x');
    const char withEnd[] = {'a', static_cast<char>(0xF7)};
    const struct {
        const char* label;
        Build build;
    } cases[] = {
        {"channel count 128", [](KXMessageHandler& h) { return h.sendChannelCount(128); }},
        {"channel count -1", [](KXMessageHandler& h) { return h.sendChannelCount(-1); }},
        {"numbered title number -1", [](KXMessageHandler& h) { return h.sendNumberedTitle(-1, "a", 1); }},
        {"numbered title number 128", [](KXMessageHandler& h) { return h.sendNumberedTitle(128, "a", 1); }},
        {"numbered title null text", [](KXMessageHandler& h) { return h.sendNumberedTitle(1, nullptr, 1); }},
        {"numbered title length 0", [](KXMessageHandler& h) { return h.sendNumberedTitle(1, "a", 0); }},
        {"meter request 0x4000", [](KXMessageHandler& h) { return h.sendMeterRequest(0x4000); }},
        {"meter request -1", [](KXMessageHandler& h) { return h.sendMeterRequest(-1); }},
        {"current marker 0x8000", [](KXMessageHandler& h) { return h.sendCurrentMarker(0x8000); }},
        {"locate marker 0x7FFF", [](KXMessageHandler& h) { return h.sendLocateMarker(0x7FFF); }},
        {"time display interval -5", [](KXMessageHandler& h) { return h.sendTimeDisplayInterval(-5); }},
        {"add marker null", [](KXMessageHandler& h) { return h.sendAddMarker(nullptr, 1); }},
        {"add marker empty", [](KXMessageHandler& h) { return h.sendAddMarker("", 0); }},
        {"add marker 128 bytes", [&](KXMessageHandler& h) { return h.sendAddMarker(tooLong.data(), 128); }},
        {"locate time with end byte", [&](KXMessageHandler& h) { return h.sendLocateTime(withEnd, 2); }},
        {"recording time negative length", [](KXMessageHandler& h) { return h.sendRecordingTime("a", -1); }},
        {"time display value 0x8000", [](KXMessageHandler& h) { return h.sendTimeDisplay("0:00:01", 7, 0x8000); }},
        {"time display empty text", [](KXMessageHandler& h) { return h.sendTimeDisplay("", 0, 5); }},
        {"time display 128 bytes", [&](KXMessageHandler& h) { return h.sendTimeDisplay(tooLong.data(), 128, 5); }},
        {"peer info 128", [](KXMessageHandler& h) { return h.sendPeerInfo(0, 128, 0, 0); }},
        {"peer info -1", [](KXMessageHandler& h) { return h.sendPeerInfo(0, 0, 0, -1); }},
        {"meter levels count 0",
         [](KXMessageHandler& h) { return h.sendMeterLevels(kLevels, kLevels2, 0, kStereo, kStereo2, 1); }},
        {"meter levels count 128",
         [](KXMessageHandler& h) { return h.sendMeterLevels(kLevels, kLevels2, 128, kStereo, kStereo2, 1); }},
        {"meter levels null",
         [](KXMessageHandler& h) { return h.sendMeterLevels(kLevels, nullptr, 2, kStereo, kStereo2, 1); }},
        {"track list null", [](KXMessageHandler& h) { return h.sendTrackList(nullptr); }},
        {"colour table null", [](KXMessageHandler& h) { return h.sendColourTable(nullptr); }},
        {"marker list null", [](KXMessageHandler& h) { return h.sendMarkerList(nullptr); }},
        {"marker list wide null", [](KXMessageHandler& h) { return h.sendMarkerListWide(nullptr); }},
        {"lamp off control 200", [](KXMessageHandler& h) { return h.sendLampOff(static_cast<ControlIndex>(200)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ProbeHandler handler;
        EXPECT_FALSE(c.build(handler));
        EXPECT_TRUE(handler.frames.empty());
    }
    ProbeHandler handler;
    EXPECT_TRUE(handler.sendAddMarker(longest.data(), 127));
}

// Unlinked (transmit refusing) every builder answers false; linked, each
// sends one frame, and together they cover the 81 keys that have a builder.
TEST(Builders, TheirResultIsThatOfTransmit) {
    const auto builders = everyBuilder();
    ASSERT_EQ(builders.size(), kWrittenBuilderCalls);
    std::set<uint32_t> keys; // category, sub-category, command as one number
    for (const auto& [name, build] : builders) {
        SCOPED_TRACE(name);
        KXMessageHandler base; // the base transmit refuses
        EXPECT_FALSE(build(base));

        ProbeHandler unlinked;
        unlinked.linked = false;
        EXPECT_FALSE(build(unlinked));
        EXPECT_TRUE(unlinked.frames.empty());

        ProbeHandler linked;
        EXPECT_TRUE(build(linked));
        ASSERT_EQ(linked.frames.size(), 1u);
        const Bytes& sent = linked.frames[0];
        ASSERT_GE(sent.size(), 9u);
        ProbeHandler receiver;
        handle(receiver, sent);
        EXPECT_EQ(receiver.calls.size(), 1u) << "the frame reaches a hook";
        keys.insert(static_cast<uint32_t>(sent[5] << 16 | sent[6] << 8 | sent[7]));
    }
    EXPECT_EQ(keys.size(), kWrittenBuilderKeys);
    // The calls above name every builder of the message list.
    std::set<std::string> sentNames;
    for (const uint32_t key : keys) {
        const auto byte = [key](int shift) { return static_cast<uint8_t>(key >> shift); };
        const KeyEntry* entry = findKey(MessageKey{byte(16), byte(8), byte(0)});
        sentNames.insert(entry == nullptr ? "?" : entry->name);
    }
    std::set<std::string> listed;
    for (const KeyEntry& entry : kKeyTable) {
        if (hasBuilder(entry.message))
            listed.insert(entry.name);
    }
    EXPECT_EQ(sentNames, listed) << "a builder of the message list is missing from everyBuilder(), or one is extra";
}

// Each key of the message list with a builder: its builder, called with
// valid arguments of its form, sends one frame with that key, and the frame
// reaches the hook of the same message (with the same control).
TEST(Builders, EveryListedBuilderReachesItsOwnHook) {
    size_t built = 0;
    for (const KeyEntry& entry : kKeyTable) {
        SCOPED_TRACE(std::string(entry.name) + " " + std::to_string(static_cast<int>(entry.control)));
        ProbeHandler sender;
        if (!hasBuilder(entry.message)) {
            EXPECT_FALSE(sendSample(sender, entry.message, entry.control));
            EXPECT_TRUE(sender.frames.empty());
            continue;
        }
        ASSERT_TRUE(sendSample(sender, entry.message, entry.control));
        ASSERT_EQ(sender.frames.size(), 1u);
        const Bytes& sent = sender.frames[0];
        EXPECT_EQ(Bytes(sent.begin() + 5, sent.begin() + 8),
                  (Bytes{entry.key.category, entry.key.subCategory, entry.key.command}));
        ProbeHandler receiver;
        handle(receiver, sent);
        ASSERT_EQ(receiver.calls.size(), 1u);
        EXPECT_EQ(receiver.calls[0].hook, std::string("on") + entry.name);
        EXPECT_EQ(receiver.calls[0].control, isControlMessage(entry.message) ? static_cast<int>(entry.control) : -1);
        ++built;
    }
    EXPECT_EQ(built, kWrittenBuilderKeys);
}

// sendOwnPeerInfo goes through sendPeerInfo, so a class that replaces
// sendPeerInfo sees it.
TEST(Builders, OwnPeerInfoCallsPeerInfo) {
    struct Handler : ProbeHandler {
        std::vector<int32_t> seen;
        bool sendPeerInfo(int32_t a, int32_t b, int32_t c, int32_t d) override {
            seen = {a, b, c, d};
            return ProbeHandler::sendPeerInfo(a, b, c, d);
        }
    } handler;
    EXPECT_TRUE(handler.sendOwnPeerInfo());
    EXPECT_EQ(handler.seen, (std::vector<int32_t>{0, 30, 0, 0}));
}

// A later frame of the same builder reuses its buffer; an earlier frame of
// another builder is not touched by it.
TEST(Builders, EachKeyHasItsOwnBuffer) {
    struct Handler : KXMessageHandler {
        const uint8_t* last = nullptr;
        bool transmit(const uint8_t* data, uint32_t) override {
            last = data;
            return true;
        }
    } handler;
    handler.sendCurrentMarker(1);
    const uint8_t* currentMarkerFrame = handler.last;
    handler.sendLocateMarker(2);
    EXPECT_NE(handler.last, currentMarkerFrame);
    EXPECT_EQ(currentMarkerFrame[6], 0x01);
    EXPECT_EQ(currentMarkerFrame[9], 0x01);
}

} // namespace
} // namespace Quillet::testing_support::protocol_tests
