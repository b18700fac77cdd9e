// Reads a payload's counted text, and makes the marker request of an add-marker text.
#include "protocol/payload_text.h"

#include <algorithm>
#include <cstring>

#include "protocol/value_encoding.h"

namespace Quillet {

MarkerRecord consoleMarkerRecord(const uint8_t* name, uint32_t count) {
    MarkerRecord record;
    const auto kept = static_cast<int32_t>(std::min<uint32_t>(count, kMaxTextLength));
    if (name != nullptr && kept > 0)
        std::memcpy(record.name, name, static_cast<size_t>(kept));
    record.nameLength = name != nullptr ? kept : 0;
    return record;
}

bool readPayloadText(const uint8_t* payload, uint32_t length, char* text, int32_t* textLength) {
    if (payload == nullptr || length == 0)
        return false;
    const uint32_t count = payload[0];
    if (count > 0 && length < 2)
        return false;
    if (length != 1 + count)
        return false;
    const auto kept = static_cast<int32_t>(std::min<uint32_t>(count, kMaxTextLength));
    std::memcpy(text, payload + 1, static_cast<size_t>(kept));
    text[kept] = '\0';
    *textLength = kept;
    return true;
}

} // namespace Quillet
