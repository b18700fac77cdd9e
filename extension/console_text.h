// Texts between the console (8-bit, counted) and the host (16-bit).
#pragma once
#include <cstdint>

#include "protocol/records.h"

namespace Quillet {

// 16-bit host text (terminated, or at most units long) as 8-bit text in the
// system code page: at most 127 bytes into out (128 bytes, zero after
// them); returns the byte count. Null or unconvertible text gives 0.
int32_t hostTextToConsole(const char16_t* text, int32_t units, char* out);

} // namespace Quillet
