// ReceiveSplitter: the byte-by-byte state of a frame or channel message in
// progress, kept across deliveries, and the checks on a frame's header bytes.
#include "extension/receive_splitter.h"

#include <cstring>

namespace Quillet {

namespace {

// Whether byte may stand at position (1..4) of a console frame's header.
bool isHeaderByte(uint32_t position, uint8_t byte)
{
    switch (position) {
    case 1:
        return byte == kManufacturerId;
    case 2:
        return byte == kChangeOutgoing || byte == kChangeAlternative;
    case 3:
        return byte == kModelGroupId;
    case 4:
        return byte == kModelId;
    default:
        return true;
    }
}

constexpr bool isStatusByte(uint8_t byte) { return byte >= 0x80; }
constexpr bool isSystemByte(uint8_t byte) { return byte >= 0xF0; }

// Channel messages of type 0xC (program) and 0xD (channel pressure) carry
// one data byte, the others two.
constexpr uint8_t channelDataCount(uint8_t status) { return (status >= 0xC0 && status <= 0xDF) ? 1 : 2; }

} // namespace

void ReceiveSplitter::clearState()
{
    state_ = State::Between;
    frameLength_ = 0;
    channelHave_ = 0;
}

void ReceiveSplitter::reset()
{
    clearState();
    // What is left of the bytes being fed belongs to a connection that has
    // gone.
    for (Run* run = firstRun_; run != nullptr; run = run->next)
        run->position = run->length;
}

void ReceiveSplitter::feed(const uint8_t* data, uint32_t length, Sink& sink)
{
    if (data == nullptr || length == 0)
        return;
    Run run{data, length, 0, lastRun_, nullptr};
    struct Linked {
        ReceiveSplitter& splitter;
        Run& run;
        Linked(ReceiveSplitter& s, Run& r) : splitter(s), run(r)
        {
            (run.previous != nullptr ? run.previous->next : splitter.firstRun_) = &run;
            splitter.lastRun_ = &run;
        }
        // The innermost call ends first, so its run is the last one; a
        // sink that threw leaves the rest of it unhanded.
        ~Linked()
        {
            (run.previous != nullptr ? run.previous->next : splitter.firstRun_) = nullptr;
            splitter.lastRun_ = run.previous;
        }
        Linked(const Linked&) = delete;
        Linked& operator=(const Linked&) = delete;
    } linked(*this, run);
    feedRuns(sink);
}

void ReceiveSplitter::feedRuns(Sink& sink)
{
    for (Run* run = firstRun_; run != nullptr; run = run->next) {
        // The position moves on before the byte is handled, so that a
        // nested feed from within a sink call goes on after it.
        while (run->position < run->length) {
            const uint8_t byte = run->data[run->position++];
            // A byte is looked at again at most twice: every state that
            // refuses a byte hands it to one that takes it.
            while (!take(byte, sink)) {
            }
        }
    }
}

bool ReceiveSplitter::take(uint8_t byte, Sink& sink)
{
    switch (state_) {
    case State::Between:
        return takeBetween(byte);
    case State::Frame:
        return takeFrameByte(byte, sink);
    case State::Channel:
        return takeChannelByte(byte, sink);
    case State::Discard:
        if (!isSystemByte(byte))
            return true;
        state_ = State::Between;
        return false;
    }
    return true;
}

bool ReceiveSplitter::takeBetween(uint8_t byte)
{
    if (byte == kFrameStart) {
        frame_[0] = byte;
        frameLength_ = 1;
        state_ = State::Frame;
    } else if (isStatusByte(byte) && !isSystemByte(byte)) {
        status_ = byte;
        channelNeeded_ = channelDataCount(byte);
        channelHave_ = 0;
        state_ = State::Channel;
    }
    // Data bytes without a status and the system bytes 0xF1..0xFF carry no
    // console message: skipped.
    return true;
}

bool ReceiveSplitter::takeFrameByte(uint8_t byte, Sink& sink)
{
    if (byte == kFrameEnd) {
        frame_[frameLength_++] = byte;
        const uint32_t length = frameLength_;
        state_ = State::Between;
        frameLength_ = 0;
        // The hook's own copy: bytes fed from within it build the next
        // frame in frame_.
        std::array<uint8_t, kFrameCapacity> copy;
        std::memcpy(copy.data(), frame_.data(), length);
        sink.onFrame(copy.data(), length);
        return true;
    }
    if (!isHeaderByte(frameLength_, byte)) {
        // Not a console frame after all: drop it and look at the byte anew
        // (it may start the next frame).
        state_ = State::Between;
        frameLength_ = 0;
        return false;
    }
    if (frameLength_ + 1 >= kFrameCapacity) {
        // No room left for the end byte: the frame is longer than any the
        // console sends.
        state_ = State::Discard;
        frameLength_ = 0;
        return false;
    }
    frame_[frameLength_++] = byte;
    return true;
}

bool ReceiveSplitter::takeChannelByte(uint8_t byte, Sink& sink)
{
    if (isStatusByte(byte)) {
        state_ = State::Between;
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
