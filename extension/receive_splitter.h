// ReceiveSplitter: cuts the console's byte stream into frames and channel
// messages.
//
// TCP keeps no message boundaries, so a frame may arrive in several
// deliveries: the splitter keeps an incomplete frame (or channel message)
// and completes it with the next delivery. Only 0xF7 ends a frame; bytes
// 0xF0 to 0xFF other than 0xF7 may stand inside one as 8-bit text.
//
// Resynchronisation, so that damaged input never costs a later valid frame
// that follows a 0xF7:
// - Between messages, 0xF0 starts a frame, 0x80..0xEF a channel message;
//   data bytes (below 0x80) and the other bytes 0xF1..0xFF are skipped.
// - A frame whose header bytes 1 to 4 are not the console's (7D, 10|30, 52,
//   26) is dropped at the first wrong byte, which is then looked at anew.
// - A frame that grows past the longest frame (4096 bytes) without 0xF7 is
//   dropped, and so is everything up to the next byte from 0xF0 to 0xFF.
// - A status byte (0x80 and above) where a channel message expects a data
//   byte ends that message unsent and is looked at anew.
//
// Re-entry: a hook that makes the host run its idle loop again (a modal
// dialog inside a host command) may lead to bytes being fed while a frame
// is being handed on. Such a nested feed goes on where the outer one is:
// it first hands on the rest of the bytes the outer calls are feeding, then
// its own, and the outer calls find their bytes used up when they resume.
// So each byte is handled once and in order, messages are handled as soon
// as they arrive (a hello during a long dialog keeps the link), and every
// hook gets its own copy of its frame, which never changes under it. A reset
// meanwhile (a new connection) drops what is left of the bytes being fed.
#pragma once
#include <array>
#include <cstdint>

#include "protocol/frame_format.h"

namespace Quillet {

class ReceiveSplitter {
public:
    // What the splitter hands on. Frames include their 0xF7; the data is
    // valid for the call only.
    class Sink {
    public:
        virtual void onFrame(const uint8_t* data, uint32_t length) = 0;
        // type: high four bits of the status byte; second is 0 for messages
        // with one data byte.
        virtual void onChannelMessage(uint8_t type, uint8_t channel, uint8_t first, uint8_t second) = 0;

    protected:
        ~Sink() = default;
    };

    // Feeds length bytes; complete messages go to sink at once, in order.
    // Null data or length 0 do nothing. Called from within a sink call, it
    // first hands on what is left of the bytes the outer calls feed.
    void feed(const uint8_t* data, uint32_t length, Sink& sink);
    // Forgets any incomplete message; within a sink call also the rest of
    // the bytes being fed.
    void reset();

    // Bytes of an incomplete frame kept for the next delivery (diagnostics).
    uint32_t pendingFrameLength() const { return state_ == State::Frame ? frameLength_ : 0; }

private:
    enum class State : uint8_t { Between, Frame, Channel, Discard };

    // The bytes of one feed call still to be handed on; lives on that
    // call's stack, linked oldest first.
    struct Run {
        const uint8_t* data;
        uint32_t length;
        uint32_t position;
        Run* previous;
        Run* next;
    };

    // Hands on the bytes of every run being fed, oldest first.
    void feedRuns(Sink& sink);
    void clearState();
    // Handles one byte; false when the byte must be looked at again in the
    // new state.
    bool take(uint8_t byte, Sink& sink);
    bool takeBetween(uint8_t byte);
    bool takeFrameByte(uint8_t byte, Sink& sink);
    bool takeChannelByte(uint8_t byte, Sink& sink);

    State state_ = State::Between;
    std::array<uint8_t, kFrameCapacity> frame_{};
    uint32_t frameLength_ = 0;
    uint8_t status_ = 0;
    uint8_t channelData_[2] = {};
    uint8_t channelNeeded_ = 0;
    uint8_t channelHave_ = 0;
    Run* firstRun_ = nullptr;
    Run* lastRun_ = nullptr;
};

} // namespace Quillet
