// Checks a received frame's header and length, names each fault, and writes an
// outgoing frame's header.
#include "protocol/frame_format.h"

namespace Quillet {

FrameFault checkFrame(std::span<const uint8_t> frame) {
    if (frame.empty())
        return FrameFault::Empty;
    if (frame[0] != kFrameStart)
        return FrameFault::NoStartByte;
    // Bytes 1 to 4 in turn: each must be present and have its value.
    const struct {
        uint8_t first, second;
        FrameFault fault;
    } expected[] = {
        {kManufacturerId, kManufacturerId, FrameFault::WrongManufacturer},
        {kChangeOutgoing, kChangeAlternative, FrameFault::WrongChangeByte},
        {kModelGroupId, kModelGroupId, FrameFault::WrongModelGroup},
        {kModelId, kModelId, FrameFault::WrongModel},
    };
    for (size_t i = 0; i < 4; ++i) {
        if (frame.size() <= i + 1)
            return FrameFault::TruncatedHeader;
        const uint8_t byte = frame[i + 1];
        if (byte != expected[i].first && byte != expected[i].second)
            return expected[i].fault;
    }
    if (frame.size() <= 7)
        return FrameFault::MissingKey;
    if (frame.back() != kFrameEnd)
        return FrameFault::NoEndByte;
    return FrameFault::None;
}

const char* frameFaultText(FrameFault fault) {
    // clang-format off
    switch (fault) {
    case FrameFault::None: return "";
    case FrameFault::Empty: return "empty";
    case FrameFault::NoStartByte: return "no start byte";
    case FrameFault::TruncatedHeader: return "truncated header";
    case FrameFault::WrongManufacturer: return "wrong manufacturer byte";
    case FrameFault::WrongChangeByte: return "wrong change byte";
    case FrameFault::WrongModelGroup: return "wrong model-group byte";
    case FrameFault::WrongModel: return "wrong model byte";
    case FrameFault::MissingKey: return "incomplete key";
    case FrameFault::NoEndByte: return "no end byte";
    }
    // clang-format on
    return "unknown fault";
}

void writeFrameHeader(std::span<uint8_t, kHeaderLength> header, MessageKey key) {
    header[0] = kFrameStart;
    header[1] = kManufacturerId;
    header[2] = kChangeOutgoing;
    header[3] = kModelGroupId;
    header[4] = kModelId;
    header[5] = key.category;
    header[6] = key.subCategory;
    header[7] = key.command;
}

} // namespace Quillet
