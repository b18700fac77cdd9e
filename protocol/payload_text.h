// The console's counted texts in a payload, and the marker request that an
// add-marker text makes.
#pragma once
#include <cstdint>

#include "protocol/records.h"

namespace Quillet {

// A marker request of the console: number 0, no position text, and the
// first min(count, 127) bytes of name as 8-bit text.
MarkerRecord consoleMarkerRecord(const uint8_t* name, uint32_t count);

// A payload that is exactly one counted text (count c, then c bytes): the
// first min(c, 127) bytes go to text (128 bytes, zero after them), their
// number to *textLength. False for a null or empty payload or any other
// length; text is then untouched.
bool readPayloadText(const uint8_t* payload, uint32_t length, char* text, int32_t* textLength);

} // namespace Quillet
