// The console's counted texts in a payload, and the marker request that an
// add-marker text makes.
#pragma once
#include <cstdint>
#include <span>

#include "protocol/records.h"

namespace Quillet {

// A marker request of the console: number 0, no position text, and the
// first min(n, 127) of the n name bytes as 8-bit text.
MarkerRecord consoleMarkerRecord(std::span<const uint8_t> name);

// A payload that is exactly one counted text (count c, then c bytes): the
// first min(c, 127) bytes go to text (128 bytes, zero after them), their
// number to *textLength. False for an empty payload or any other length;
// text is then untouched.
bool readPayloadText(std::span<const uint8_t> payload, char* text, int32_t* textLength);

} // namespace Quillet
