// FrameSplitter: cuts the byte stream of one end of the console link into
// frames (and, from the console, channel messages).
//
// TCP keeps no message boundaries, so a frame may arrive in several
// deliveries: the splitter keeps an incomplete frame (or channel message)
// and completes it with the next delivery. Only 0xF7 ends a frame; bytes
// 0xF0 to 0xFF other than 0xF7 may stand inside one as 8-bit text.
//
// The two ends differ in what they read (FrameReading): the module reads
// the console's frames, which may carry 0x10 or 0x30 as their change byte,
// and takes its channel messages; the console reads the module's frames,
// which always carry 0x10, and no channel messages.
//
// Resynchronisation, so that damaged input never costs a later valid frame
// that follows a 0xF7:
// - Between messages, 0xF0 starts a frame and, where channel messages are
//   taken, 0x80..0xEF a channel message; every other byte is dropped.
// - A frame whose header bytes 1 to 4 are not the expected ones is dropped
//   at the first wrong byte, which is then looked at anew.
// - A frame that grows past the longest frame (4096 bytes) without 0xF7 is
//   dropped, and so is everything up to the next byte from 0xF0 to 0xFF.
// - A status byte (0x80 and above) where a channel message expects a data
//   byte ends that message unsent and is looked at anew.
// Every byte fed ends up in exactly one place: a frame handed on, a channel
// message handed on, the count of dropped bytes, or the message still
// incomplete.
//
// Re-entry: a sink call that makes the program run its event loop again (a
// modal dialog inside a host command) may lead to bytes being fed while a
// frame is being handed on. Such a nested feed goes on where the outer one
// is: it first hands on the rest of the bytes the outer calls are feeding,
// then its own, and the outer calls find their bytes used up when they
// resume. So each byte is handled once and in order, messages are handled
// as soon as they arrive (a hello during a long dialog keeps the link), and
// every sink call gets its own copy of its frame, which never changes under
// it. A reset meanwhile (a new connection) drops what is left of the bytes
// being fed.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "protocol/frame_format.h"

namespace Quillet {

// What one end of the link reads.
struct FrameReading {
    // Header bytes 1 to 4 that a frame must carry; alternative holds a
    // second accepted value per byte (the same value where there is none).
    std::array<uint8_t, 4> header;
    std::array<uint8_t, 4> alternative;
    // Whether status bytes 0x80..0xEF between frames start channel
    // messages; otherwise they are dropped like any stray byte.
    bool channelMessages;
};

// The console's frames, as the module reads them.
inline constexpr FrameReading kConsoleFrames{{kManufacturerId, kChangeOutgoing, kModelGroupId, kModelId},
                                             {kManufacturerId, kChangeAlternative, kModelGroupId, kModelId},
                                             true};
// The module's frames, as the console reads them: the module always writes
// the change byte 0x10.
inline constexpr FrameReading kModuleFrames{{kManufacturerId, kChangeOutgoing, kModelGroupId, kModelId},
                                            {kManufacturerId, kChangeOutgoing, kModelGroupId, kModelId},
                                            false};

class FrameSplitter {
public:
    // What the splitter hands on. Frames include their 0xF7; the bytes are
    // valid for the call only.
    class Sink {
    public:
        virtual void onFrame(std::span<const uint8_t> frame) = 0;
        // type: high four bits of the status byte; second is 0 for messages
        // with one data byte. Called only where the reading takes channel
        // messages.
        virtual void onChannelMessage(uint8_t type, uint8_t channel, uint8_t first, uint8_t second);

    protected:
        ~Sink() = default;
    };

    explicit FrameSplitter(const FrameReading& reading);

    // Feeds length bytes; complete messages go to sink at once, in order.
    // Null data or length 0 do nothing. Called from within a sink call, it
    // first hands on what is left of the bytes the outer calls feed.
    void feed(const uint8_t* data, uint32_t length, Sink& sink);
    // Forgets any incomplete message; within a sink call also the rest of
    // the bytes being fed. Both count as dropped.
    void reset();

    // Bytes of an incomplete frame kept for the next delivery (diagnostics).
    uint32_t pendingFrameLength() const { return state_ == State::Frame ? frameLength_ : 0; }
    // Bytes fed so far that went into no message handed on.
    uint64_t droppedBytes() const { return dropped_; }

private:
    enum class State : uint8_t { Between, Frame, Channel, Discard };

    // The bytes of one feed call still to be handed on; lives on that
    // call's stack, linked oldest first.
    struct Run {
        std::span<const uint8_t> bytes;
        size_t position;
        Run* previous;
        Run* next;
    };

    // Hands on the bytes of every run being fed, oldest first.
    void feedRuns(Sink& sink);
    // Drops the incomplete message, counting its bytes.
    void dropMessage();
    // Handles one byte; false when the byte must be looked at again in the
    // new state.
    bool take(uint8_t byte, Sink& sink);
    bool takeBetween(uint8_t byte);
    bool takeFrameByte(uint8_t byte, Sink& sink);
    bool takeChannelByte(uint8_t byte, Sink& sink);
    bool isHeaderByte(uint32_t position, uint8_t byte) const {
        return byte == header_[position] || byte == alternative_[position];
    }

    // Indexed by frame position; entry 0 is unused.
    std::array<uint8_t, 5> header_{};
    std::array<uint8_t, 5> alternative_{};
    bool channelMessages_;
    State state_ = State::Between;
    std::array<uint8_t, kFrameCapacity> frame_{};
    uint32_t frameLength_ = 0;
    uint8_t status_ = 0;
    uint8_t channelData_[2] = {};
    uint8_t channelNeeded_ = 0;
    uint8_t channelHave_ = 0;
    uint64_t dropped_ = 0;
    Run* firstRun_ = nullptr;
    Run* lastRun_ = nullptr;
};

} // namespace Quillet
