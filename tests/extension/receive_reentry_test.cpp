// The receive split when a hook lets the host run its idle loop again, so
// that more bytes are fed (or the connection is replaced) while a frame is
// being handed on.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame_splitter.h"
#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

using Bytes = std::vector<uint8_t>;

std::string describe(std::span<const uint8_t> frame) {
    std::string line = "frame";
    for (const uint8_t byte : frame) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
    }
    return line;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Records the frames; while the first is handed on it runs `nested`, and
// notes whether that frame's bytes changed meanwhile.
class NestingSink final : public FrameSplitter::Sink {
public:
    void onFrame(std::span<const uint8_t> frame) override {
        const std::string before = describe(frame);
        lines.push_back(before);
        if (lines.size() == 1 && nested)
            nested();
        if (describe(frame) != before)
            changed.push_back(before + " became " + describe(frame));
    }
    void onChannelMessage(uint8_t, uint8_t, uint8_t, uint8_t) override { lines.push_back("channel"); }

    std::function<void()> nested;
    std::vector<std::string> lines;
    std::vector<std::string> changed;
};

struct NestedCase {
    const char* what;
    bool resetFirst;                   // a new connection came in the nested call
    std::vector<std::string> expected; // beyond the first frame
};

class ReceiveReentry : public ::testing::TestWithParam<NestedCase> {};

TEST_P(ReceiveReentry, EachByteIsHandledOnceInOrderAndAFrameNeverChangesUnderItsHook) {
    const Bytes first = keyPressFrame(0);
    const Bytes outerRest = join({keyPressFrame(1), {0xF0, 0x7D}}); // ends in a partial frame
    const Bytes nestedBytes = join({keyPressFrame(2), helloFrame()});
    FrameSplitter splitter{kConsoleFrames};
    NestingSink sink;
    sink.nested = [&] {
        if (GetParam().resetFirst)
            splitter.reset();
        splitter.feed(nestedBytes.data(), static_cast<uint32_t>(nestedBytes.size()), sink);
    };
    const Bytes outer = join({first, outerRest});
    splitter.feed(outer.data(), static_cast<uint32_t>(outer.size()), sink);

    std::vector<std::string> expected{describe(first)};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ(sink.lines, expected) << GetParam().what;
    EXPECT_TRUE(sink.changed.empty()) << sink.changed.front();
    EXPECT_EQ(splitter.pendingFrameLength(), 0u) << "no frame is left half";

    // The splitter goes on as before.
    const Bytes later = keyReleaseFrame(4);
    splitter.feed(later.data(), static_cast<uint32_t>(later.size()), sink);
    EXPECT_EQ(sink.lines.back(), describe(later));
}

INSTANTIATE_TEST_SUITE_P(
    Nesting, ReceiveReentry,
    ::testing::Values(NestedCase{"bytes fed from within a hook come after the rest of the outer bytes",
                                 false,
                                 {describe(keyPressFrame(1)), describe(keyPressFrame(2)), describe(helloFrame())}},
                      NestedCase{"a new connection within a hook drops what is left of the old one's bytes",
                                 true,
                                 {describe(keyPressFrame(2)), describe(helloFrame())}}));

TEST(ReceiveReentryAtOnce, BytesFedFromWithinAHookAreHandedOnBeforeItReturns) {
    // A long dialog inside the hook: the hellos that arrive meanwhile must
    // be handled meanwhile, or the link's watchdog runs out.
    const Bytes first = keyPressFrame(0);
    const Bytes hello = helloFrame();
    FrameSplitter splitter{kConsoleFrames};
    NestingSink sink;
    size_t handedOnInHook = 0;
    sink.nested = [&] {
        for (int i = 0; i < 3; ++i)
            splitter.feed(hello.data(), static_cast<uint32_t>(hello.size()), sink);
        handedOnInHook = sink.lines.size();
    };
    splitter.feed(first.data(), static_cast<uint32_t>(first.size()), sink);
    EXPECT_EQ(handedOnInHook, 4u);
    EXPECT_EQ(sink.lines,
              (std::vector<std::string>{describe(first), describe(hello), describe(hello), describe(hello)}));
    EXPECT_TRUE(sink.changed.empty()) << sink.changed.front();
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
