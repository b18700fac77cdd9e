// The console frame: header bytes, sizes and the header check.
//
// A frame is F0 7D <change> 52 26 <category> <sub-category> <command>
// <payload ...> F7. Incoming frames may carry 0x10 or 0x30 as the change
// byte; outgoing frames always carry 0x10.
#pragma once
#include <cstdint>
#include <span>

#include "protocol/message_key.h"

namespace Quillet {

inline constexpr uint8_t kFrameStart = 0xF0;
inline constexpr uint8_t kManufacturerId = 0x7D;
inline constexpr uint8_t kChangeOutgoing = 0x10;
inline constexpr uint8_t kChangeAlternative = 0x30;
inline constexpr uint8_t kModelGroupId = 0x52;
inline constexpr uint8_t kModelId = 0x26;
inline constexpr uint8_t kFrameEnd = 0xF7;

inline constexpr uint32_t kHeaderLength = 8;     // start byte .. command byte
inline constexpr uint32_t kFrameCapacity = 4096; // longest frame, end byte included
// Payload space handed to the list writers: the frame without its header.
// A writer leaves at least its last byte free for the end byte.
inline constexpr uint32_t kPayloadCapacity = kFrameCapacity - kHeaderLength;
inline constexpr uint32_t kEmptyFrameLength = kHeaderLength + 1;

// Why a run of bytes is not a frame, in the order the checks are made.
enum class FrameFault : uint8_t {
    None,
    Empty,             // null data or length 0
    NoStartByte,       // byte 0 is not 0xF0
    TruncatedHeader,   // the run ends within bytes 1 to 4
    WrongManufacturer, // byte 1 is not 0x7D
    WrongChangeByte,   // byte 2 is neither 0x10 nor 0x30
    WrongModelGroup,   // byte 3 is not 0x52
    WrongModel,        // byte 4 is not 0x26
    MissingKey,        // fewer than 8 bytes: the key is incomplete
    NoEndByte,         // the last byte is not 0xF7
};

// Checks everything of a frame except whether its key is known. An 8-byte
// run passes with 0xF7 as its command byte; no key has that command.
FrameFault checkFrame(std::span<const uint8_t> frame);

// Short English text for a fault ("no end byte"); "" for None.
const char* frameFaultText(FrameFault fault);

// The key of a frame that passed checkFrame.
inline MessageKey frameKey(const uint8_t* frame) { return MessageKey{frame[5], frame[6], frame[7]}; }

// Writes the outgoing header with the given key.
void writeFrameHeader(std::span<uint8_t, kHeaderLength> header, MessageKey key);

} // namespace Quillet
