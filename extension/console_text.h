// Texts between the console (8-bit, counted) and the host (16-bit).
#pragma once
#include <cstdint>
#include <span>

#include "protocol/records.h"

namespace Quillet {

// 16-bit host text (up to its terminator, or the whole span without one)
// as 8-bit text in the system code page: at most 127 bytes into out, zero
// after them; returns the byte count. No units or unconvertible text give 0.
int32_t hostTextToConsole(std::span<const char16_t> text, std::span<char, kTextCapacity> out);

} // namespace Quillet
