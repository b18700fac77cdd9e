// The small formatter of the heap log: %d, %x, %X, %s, %c and %%, the flags
// 0 (pad with zeros) and + (sign for non-zero values) and a decimal width.
// A conversion letter it does not know is written as itself and takes no
// argument.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <span>

namespace Quillet::HLIB {

// Writes at most out.size() - 1 characters and a terminator into out
// (nothing for an empty out); longer output is cut. Returns the characters
// written. A null format writes an empty text; a null %s writes "(null)".
uint32_t formatLogLine(std::span<char> out, const char* format, va_list arguments);
// The same with the arguments in the call, into size characters at out;
// a null out writes nothing, whatever size says.
uint32_t formatLogLineArgs(char* out, uint32_t size, const char* format, ...);

} // namespace Quillet::HLIB
