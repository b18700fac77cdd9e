// The small formatter of the heap log: %d, %x, %X, %s, %c and %%, the flags
// 0 (pad with zeros) and + (sign for non-zero values) and a decimal width.
// A conversion letter it does not know is written as itself and takes no
// argument.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace Quillet::HLIB {

// Writes at most size - 1 characters and a terminator into out (nothing for
// a null out or a size of 0); longer output is cut. Returns the characters
// written. A null format writes an empty text; a null %s writes "(null)".
uint32_t formatLogLine(char* out, uint32_t size, const char* format, va_list arguments);
uint32_t formatLogLineArgs(char* out, uint32_t size, const char* format, ...);

} // namespace Quillet::HLIB
