#include "protocol/frame_format.h"

namespace Quillet {

FrameFault checkFrame(const uint8_t* data, uint32_t length)
{
    if (data == nullptr || length == 0)
        return FrameFault::Empty;
    if (data[0] != kFrameStart)
        return FrameFault::NoStartByte;
    if (length <= 1 || data[1] != kManufacturerId)
        return FrameFault::WrongManufacturer;
    if (length <= 2 || (data[2] != kChangeOutgoing && data[2] != kChangeAlternative))
        return FrameFault::WrongChangeByte;
    if (length <= 3 || data[3] != kModelGroupId)
        return FrameFault::WrongModelGroup;
    if (length <= 4 || data[4] != kModelId)
        return FrameFault::WrongModel;
    if (length <= 7)
        return FrameFault::MissingKey;
    if (data[length - 1] != kFrameEnd)
        return FrameFault::NoEndByte;
    return FrameFault::None;
}

const char* frameFaultText(FrameFault fault)
{
    switch (fault) {
    case FrameFault::None: return "";
    case FrameFault::Empty: return "empty";
    case FrameFault::NoStartByte: return "no start byte";
    case FrameFault::WrongManufacturer: return "wrong manufacturer byte";
    case FrameFault::WrongChangeByte: return "wrong change byte";
    case FrameFault::WrongModelGroup: return "wrong model-group byte";
    case FrameFault::WrongModel: return "wrong model byte";
    case FrameFault::MissingKey: return "incomplete key";
    case FrameFault::NoEndByte: return "no end byte";
    }
    return "unknown fault";
}

void writeFrameHeader(uint8_t* frame, MessageKey key)
{
    frame[0] = kFrameStart;
    frame[1] = kManufacturerId;
    frame[2] = kChangeOutgoing;
    frame[3] = kModelGroupId;
    frame[4] = kModelId;
    frame[5] = key.category;
    frame[6] = key.subCategory;
    frame[7] = key.command;
}

} // namespace Quillet
