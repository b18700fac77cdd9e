// FrameSplitter: the byte-by-byte state of a frame or channel message in
// progress, kept across deliveries, and the checks on a frame's header bytes.
#include "protocol/frame_splitter.h"

#include <algorithm>
#include <cstring>

namespace Quillet {

namespace {

constexpr uint32_t kLastHeaderPosition = 4;

constexpr bool isStatusByte(uint8_t byte) { return byte >= 0x80; }
constexpr bool isSystemByte(uint8_t byte) { return byte >= 0xF0; }

// Channel messages of type 0xC (program) and 0xD (channel pressure) carry
// one data byte, the others two.
constexpr uint8_t channelDataCount(uint8_t status) { return (status >= 0xC0 && status <= 0xDF) ? 1 : 2; }

} // namespace

void FrameSplitter::Sink::onChannelMessage(uint8_t, uint8_t, uint8_t, uint8_t) {}

FrameSplitter::FrameSplitter(const FrameReading& reading) : channelMessages_(reading.channelMessages) {
    for (uint32_t i = 0; i < kLastHeaderPosition; ++i) {
        header_[i + 1] = reading.header[i];
        alternative_[i + 1] = reading.alternative[i];
    }
}

void FrameSplitter::dropMessage() {
    if (state_ == State::Frame)
        dropped_ += frameLength_;
    else if (state_ == State::Channel)
        dropped_ += 1u + channelHave_;
    state_ = State::Between;
    frameLength_ = 0;
    channelHave_ = 0;
}

void FrameSplitter::reset() {
    dropMessage();
    // What is left of the bytes being fed belongs to a connection that has
    // gone.
    for (Run* run = firstRun_; run != nullptr; run = run->next) {
        dropped_ += run->bytes.size() - run->position;
        run->position = run->bytes.size();
    }
}

void FrameSplitter::feed(const uint8_t* data, uint32_t length, Sink& sink) {
    if (data == nullptr || length == 0)
        return;
    Run run{std::span(data, length), 0, lastRun_, nullptr};
    struct Linked {
        FrameSplitter& splitter;
        Run& run;
        Linked(FrameSplitter& s, Run& r) : splitter(s), run(r) {
            (run.previous != nullptr ? run.previous->next : splitter.firstRun_) = &run;
            splitter.lastRun_ = &run;
        }
        // The innermost call ends first, so its run is the last one; a
        // sink that threw leaves the rest of it unhanded.
        ~Linked() {
            (run.previous != nullptr ? run.previous->next : splitter.firstRun_) = nullptr;
            splitter.lastRun_ = run.previous;
        }
        Linked(const Linked&) = delete;
        Linked& operator=(const Linked&) = delete;
    } linked(*this, run);
    feedRuns(sink);
}

void FrameSplitter::feedRuns(Sink& sink) {
    for (Run* run = firstRun_; run != nullptr; run = run->next) {
        // The position moves on before the byte is handled, so that a
        // nested feed from within a sink call goes on after it.
        while (run->position < run->bytes.size()) {
            if (state_ == State::Frame && frameLength_ > kLastHeaderPosition) {
                // Past its header a frame takes every byte up to its end
                // byte, as long as there is room: copied at once.
                const std::span<const uint8_t> rest = run->bytes.subspan(run->position);
                const auto room = static_cast<size_t>(kFrameCapacity - 1 - frameLength_);
                const std::span<const uint8_t> body = rest.first(std::min(rest.size(), room));
                auto count = static_cast<uint32_t>(body.size());
                if (const void* end = std::memchr(body.data(), kFrameEnd, body.size()))
                    count = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - body.data());
                std::memcpy(frame_.data() + frameLength_, body.data(), count);
                frameLength_ += count;
                run->position += count;
                if (run->position == run->bytes.size())
                    break;
            }
            const uint8_t byte = run->bytes[run->position++];
            // A byte is looked at again at most twice: every state that
            // refuses a byte hands it to one that takes it.
            while (!take(byte, sink)) {
            }
        }
    }
}

bool FrameSplitter::take(uint8_t byte, Sink& sink) {
    switch (state_) {
    case State::Between:
        return takeBetween(byte);
    case State::Frame:
        return takeFrameByte(byte, sink);
    case State::Channel:
        return takeChannelByte(byte, sink);
    case State::Discard:
        if (!isSystemByte(byte)) {
            ++dropped_;
            return true;
        }
        state_ = State::Between;
        return false;
    }
    return true;
}

bool FrameSplitter::takeBetween(uint8_t byte) {
    if (byte == kFrameStart) {
        frame_[0] = byte;
        frameLength_ = 1;
        state_ = State::Frame;
    } else if (channelMessages_ && isStatusByte(byte) && !isSystemByte(byte)) {
        status_ = byte;
        channelNeeded_ = channelDataCount(byte);
        channelHave_ = 0;
        state_ = State::Channel;
    } else {
        // Data bytes without a status, the system bytes 0xF1..0xFF and
        // channel status bytes that this end does not read carry no message.
        ++dropped_;
    }
    return true;
}

bool FrameSplitter::takeFrameByte(uint8_t byte, Sink& sink) {
    if (byte == kFrameEnd) {
        frame_[frameLength_++] = byte;
        const uint32_t length = frameLength_;
        state_ = State::Between;
        frameLength_ = 0;
        // The sink's own copy: bytes fed from within it build the next
        // frame in frame_.
        std::array<uint8_t, kFrameCapacity> copy;
        std::memcpy(copy.data(), frame_.data(), length);
        sink.onFrame(std::span(copy).first(length));
        return true;
    }
    if (frameLength_ <= kLastHeaderPosition && !isHeaderByte(frameLength_, byte)) {
        // Not a frame of the expected end after all: drop it and look at the
        // byte anew (it may start the next frame).
        dropMessage();
        return false;
    }
    if (frameLength_ + 1 >= kFrameCapacity) {
        // No room left for the end byte: the frame is longer than any the
        // other end sends.
        dropMessage();
        state_ = State::Discard;
        return false;
    }
    frame_[frameLength_++] = byte;
    return true;
}

bool FrameSplitter::takeChannelByte(uint8_t byte, Sink& sink) {
    if (isStatusByte(byte)) {
        dropMessage();
        return false;
    }
    channelData_[channelHave_++] = byte;
    if (channelHave_ < channelNeeded_)
        return true;
    state_ = State::Between;
    const uint8_t second = channelNeeded_ == 2 ? channelData_[1] : 0;
    sink.onChannelMessage(static_cast<uint8_t>(status_ >> 4), static_cast<uint8_t>(status_ & 0x0F), channelData_[0],
                          second);
    return true;
}

} // namespace Quillet
