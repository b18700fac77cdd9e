// Reads a payload's counted text, and makes the marker request of an add-marker text.
#include "protocol/payload_text.h"

#include <algorithm>
#include <cstring>

#include "protocol/value_encoding.h"

namespace Quillet {

// Both functions cut text at 127 bytes, so the last of the 128 buffer bytes stays free for a zero.
// consoleMarkerRecord relies on the record's zero-filled name, while readPayloadText writes its
// zero itself and touches its outputs only after the length checks.
MarkerRecord consoleMarkerRecord(std::span<const uint8_t> name) {
    MarkerRecord record;
    const auto kept = static_cast<int32_t>(std::min<size_t>(name.size(), kMaxTextLength));
    if (kept > 0)
        std::memcpy(record.name, name.data(), static_cast<size_t>(kept));
    record.nameLength = kept;
    return record;
}

bool readPayloadText(std::span<const uint8_t> payload, char* text, int32_t* textLength) {
    if (payload.empty())
        return false;
    const uint32_t count = payload[0];
    if (count > 0 && payload.size() < 2)
        return false;
    // Trailing bytes are refused too: a count of 3 needs a payload of exactly 4 bytes.
    if (payload.size() != 1 + count)
        return false;
    const auto kept = static_cast<int32_t>(std::min<uint32_t>(count, kMaxTextLength));
    std::memcpy(text, payload.subspan(1).data(), static_cast<size_t>(kept));
    text[kept] = '\0';
    *textLength = kept;
    return true;
}

} // namespace Quillet
