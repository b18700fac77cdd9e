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
// is being handed on. Such bytes wait until the outer feed has handed on
// everything before them, so each byte is handled once and in order, and the
// frame a hook reads never changes under it. A reset meanwhile (a new
// connection) drops what is left of the bytes being fed and what waits.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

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
    // keeps the bytes for the outer call to hand on after its own.
    void feed(const uint8_t* data, uint32_t length, Sink& sink);
    // Forgets any incomplete message; within a sink call also the rest of
    // the bytes being fed and those kept meanwhile.
    void reset();

    // Bytes of an incomplete frame kept for the next delivery (diagnostics).
    uint32_t pendingFrameLength() const { return state_ == State::Frame ? frameLength_ : 0; }

private:
    enum class State : uint8_t { Between, Frame, Channel, Discard };

    // Hands on one run of bytes; stops early when a reset came meanwhile.
    void feedRun(const uint8_t* data, uint32_t length, Sink& sink);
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
    bool feeding_ = false;
    bool resetWhileFeeding_ = false;
    // Bytes fed while feeding_, in order.
    std::vector<uint8_t> waiting_;
};

} // namespace Quillet
