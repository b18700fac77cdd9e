// handleMessage: frame checks, routing of every key to its hook, and the
// answers of the base hooks.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "protocol/kx_message_handler.h"
#include "tests/protocol/frame_vectors.h"
#include "tests/protocol/message_tables.h"
#include "tests/protocol/probe_handler.h"

namespace Quillet::testing_support::protocol_tests {
namespace {

TEST(FrameDispatch, VectorsReachTheirHookOrNone) {
    for (const auto& vector : frameVectors()) {
        SCOPED_TRACE(vector.label);
        ProbeHandler handler;
        EXPECT_EQ(handle(handler, vector.bytes), vector.accepted);
        if (vector.hook.empty()) {
            EXPECT_TRUE(handler.calls.empty());
            continue;
        }
        ASSERT_EQ(handler.calls.size(), 1u);
        const auto& call = handler.calls[0];
        EXPECT_EQ(call.hook, vector.hook);
        EXPECT_EQ(call.control, vector.control);
        if (call.hasPayload) {
            // exactly the bytes between the key and the end byte
            const Bytes payload(vector.bytes.begin() + 8, vector.bytes.end() - 1);
            EXPECT_EQ(call.payload, payload);
        }
        EXPECT_TRUE(handler.frames.empty()) << "base hooks send nothing";
    }
}

TEST(FrameDispatch, NullDataIsRefused) {
    ProbeHandler handler;
    EXPECT_FALSE(handler.handleMessage(nullptr, 9));
    const uint8_t hello[] = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x00, 0x00, 0x00, 0xF7};
    EXPECT_FALSE(handler.handleMessage(hello, 0));
    EXPECT_TRUE(handler.calls.empty());
}

// Every key of categories 0 to 7 with 7-bit sub-category and command bytes:
// the 83 keys of the protocol reach their own hook, every other key is
// refused without a hook.
TEST(FrameDispatch, EveryKeyReachesItsHookAndNoOtherKeyDoes) {
    const auto routes = expectedRoutes();
    ASSERT_EQ(routes.size(), kWrittenKeyCount);
    ProbeHandler handler;
    size_t routed = 0;
    for (int category = 0; category <= 7; ++category) {
        for (int sub = 0; sub < 0x80; ++sub) {
            for (int command = 0; command < 0x80; ++command) {
                handler.calls.clear();
                handle(handler,
                       frame(static_cast<uint8_t>(category), static_cast<uint8_t>(sub), static_cast<uint8_t>(command)));
                const auto route = routes.find({category, sub, command});
                if (route == routes.end()) {
                    ASSERT_TRUE(handler.calls.empty())
                        << "key " << category << ' ' << sub << ' ' << command << " reached " << handler.calls[0].hook;
                    continue;
                }
                ASSERT_EQ(handler.calls.size(), 1u);
                EXPECT_EQ(handler.calls[0].hook, route->second.first) << category << ' ' << sub << ' ' << command;
                EXPECT_EQ(handler.calls[0].control, route->second.second);
                ++routed;
            }
        }
    }
    EXPECT_EQ(routed, kWrittenKeyCount);
}

// One row for the plain handler. No probe records anything here, so the return value of
// handleMessage is the single observable result.
struct BaseCase {
    const char* label;
    Bytes frame;
    // True needs both steps to succeed: the key has a hook, and that hook accepts the shape of the
    // payload.
    bool expected;
};

// The base hooks, reached through handleMessage on the plain class.
TEST(FrameDispatch, BaseHooksCheckThePayloadShape) {
    const BaseCase cases[] = {
        {"no payload", frame(0x01, 0x40, 0x00), true},
        {"no payload, bytes ignored", frame(0x04, 0x00, 0x01, {0xFF, 0x00}), true},
        {"lamp", frame(0x02, 0x05, 0x10), true},
        {"7-bit value", frame(0x01, 0x02, 0x00, {0x7F}), true},
        {"7-bit value missing", frame(0x01, 0x02, 0x00), false},
        {"number", frame(0x04, 0x01, 0x00, {0x7F, 0x7F}), true},
        {"number, high bits", frame(0x04, 0x41, 0x11, {0x81, 0x80}), true},
        {"number too long", frame(0x05, 0x44, 0x11, {0x00, 0x01, 0x02}), false},
        {"number too short", frame(0x05, 0x44, 0x11, {0x00}), false},
        {"empty text", frame(0x05, 0x01, 0x00, {0x00}), true},
        {"text with trailing byte", frame(0x05, 0x01, 0x00, {0x01, 0x41, 0x42}), false},
        {"text past end", frame(0x05, 0x03, 0x00, {0x02, 0x41}), false},
        {"text missing", frame(0x05, 0x40, 0x11), false},
        {"text and number", frame(0x05, 0x00, 0x00, {0x00, 0x00, 0x00}), true},
        {"text and number, number missing", frame(0x05, 0x00, 0x00, {0x01, 0x41}), false},
        {"peer values", frame(0x06, 0x00, 0x00, {1, 2, 3, 4}), true},
        {"peer values, five", frame(0x06, 0x00, 0x00, {1, 2, 3, 4, 5}), false},
        {"numbered title, empty text", frame(0x01, 0x03, 0x00, {0x00, 0x01, 0x00}), true},
        {"numbered title past end", frame(0x01, 0x03, 0x00, {0x00, 0x01, 0x03, 0x41}), false},
        {"meter levels, well formed", frame(0x03, 0x00, 0x00, {0x01, 0x00, 0x00, 0x01, 0x00, 0x00}), false},
        {"track list, empty", frame(0x01, 0x00, 0x00, {0x00}), true},
        {"track list, trailing byte", frame(0x01, 0x00, 0x00, {0x00, 0x00}), false},
        {"track list, no count", frame(0x01, 0x00, 0x00), false},
        {"colour table, empty", frame(0x01, 0x01, 0x00, {0x00}), true},
        {"colour table, no count", frame(0x01, 0x01, 0x00), false},
        {"marker list wide, empty", frame(0x04, 0x00, 0x0F, {0x00, 0x00}), true},
        {"marker list wide, trailing byte", frame(0x04, 0x00, 0x0F, {0x00, 0x00, 0x00}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        KXMessageHandler handler;
        EXPECT_EQ(handle(handler, c.frame), c.expected);
    }
}

// A frame may carry bytes with the high bit set inside its payload; only
// the last byte must be the end byte.
TEST(FrameDispatch, PayloadBytesAreNotTestedForTheHighBit) {
    ProbeHandler handler;
    EXPECT_TRUE(handle(handler, frame(0x05, 0x02, 0x00, {0x02, 0xF7, 0xF0})));
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0].payload, (Bytes{0x02, 0xF7, 0xF0}));
}

} // namespace
} // namespace Quillet::testing_support::protocol_tests
