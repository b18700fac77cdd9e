// libFuzzer target: the console emulator's handling of what a module sends.
// The first two input bytes seed the cuts of the stream into deliveries;
// the rest is the stream, cut into frames as the console reads them and
// handled by a console link's hooks, with trace lines for the first frames
// and for every frame the link answers with.
//
// Every frame the splitter hands on starts with 0xF0, ends with its only
// 0xF7, carries as much of the module's header as it has and fits the frame
// size; every byte of the stream is in a frame handed on or counted as
// dropped; every frame the link answers with is a well-formed frame; every
// text the console keeps is valid UTF-8, and every trace line is one line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "console/console_link.h"
#include "console/trace_format.h"
#include "fuzz/common/delivery_cuts.h"
#include "fuzz/common/fuzz_require.h"
#include "protocol/frame_format.h"
#include "protocol/frame_splitter.h"

namespace {

using namespace Quillet;
using namespace Quillet::Console;
using namespace Quillet::FuzzChecks;

void requireWholeFrame(const uint8_t* frame, uint32_t length) {
    require(length >= 2 && length <= kFrameCapacity);
    require(frame[0] == kFrameStart && frame[length - 1] == kFrameEnd);
    require(std::memchr(frame, kFrameEnd, length - 1) == nullptr);
}

// A frame cut from the module's stream: its header bytes, as far as it has
// them before its end byte, are the module's.
void requireModuleHeader(const uint8_t* frame, uint32_t length) {
    for (uint32_t i = 1; i + 1 < length && i <= 4; ++i)
        require(frame[i] == kModuleFrames.header[i - 1] || frame[i] == kModuleFrames.alternative[i - 1]);
}

// Checks, traces and handles every frame the splitter cuts out.
class FrameChecks final : public FrameSplitter::Sink {
public:
    explicit FrameChecks(ConsoleLink& link) : link_(link) {}

    void onFrame(std::span<const uint8_t> frame) override;

    uint64_t handed = 0;

private:
    ConsoleLink& link_;
    uint32_t frames_ = 0;
};

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF.
void requireUtf8(const std::string& text) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (c < 0x80) {
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            require(false);
        }
        require(i + extra < n || extra == 0);
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            require(k == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80);
        }
        i += extra + 1;
    }
}

void requireOneLine(const LinkEvent& event) {
    const std::string line = traceLine(event, 0);
    require(!line.empty() && line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
}

// The link as the console runs it, but its frames go nowhere: they are
// checked and traced instead of written to a socket.
class OfflineLink : public ConsoleLink {
public:
    OfflineLink() : ConsoleLink(offlineOptions()) {}

    bool transmit(const uint8_t* data, uint32_t length) override {
        require(checkFrame(std::span(data, length)) == FrameFault::None);
        requireWholeFrame(data, length);
        LinkEvent event;
        event.kind = LinkEventKind::FrameSent;
        event.frame = data;
        event.length = length;
        requireOneLine(event);
        return true;
    }

private:
    static LinkOptions offlineOptions() {
        LinkOptions options;
        options.reconnect = false;
        options.clock = [] { return uint64_t{1000}; };
        return options;
    }
};

constexpr uint32_t kTracedFrames = 4;

void requireReadableState(const ConsoleState& state) {
    for (const std::string* text :
         {&state.timeText, &state.remainingRecordTime, &state.recordingTime, &state.recordingTimeTotal})
        requireUtf8(*text);
    for (const ConsoleMarker& marker : state.markers) {
        requireUtf8(marker.positionText);
        requireUtf8(marker.name);
    }
}

void FrameChecks::onFrame(std::span<const uint8_t> bytes) {
    const uint8_t* frame = bytes.data();
    const auto length = static_cast<uint32_t>(bytes.size());
    requireWholeFrame(frame, length);
    requireModuleHeader(frame, length);
    handed += length;
    // The frame text is fuzzed frame by frame in kx_protocol_fuzz; here the
    // first frames of each stream get their trace line.
    if (++frames_ <= kTracedFrames) {
        LinkEvent event;
        event.kind = LinkEventKind::FrameReceived;
        event.frame = frame;
        event.length = length;
        requireOneLine(event);
    }
    link_.handleMessage(frame, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    DeliveryCuts cuts(static_cast<uint32_t>(data[0] | (data[1] << 8)));
    OfflineLink link;
    FrameSplitter splitter(kModuleFrames);
    FrameChecks checks(link);
    cuts.feed(data + 2, size - 2, [&](const uint8_t* piece, size_t length) {
        splitter.feed(piece, static_cast<uint32_t>(length), checks);
    });
    // The stream ends: an incomplete frame counts as dropped too.
    splitter.reset();
    require(checks.handed + splitter.droppedBytes() == size - 2);
    requireReadableState(link.state());
    return 0;
}
