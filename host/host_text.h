// Text helpers of the simulated host: its own texts are 8-bit UTF-8, the
// interfaces carry 16-bit units.
#pragma once
#include <cstdint>
#include <string>

namespace Quillet {

std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);
// Terminated 16-bit text; null gives an empty string.
std::u16string terminatedUtf16(const char16_t* text);

// Copies text into buffer under the host's buffer rule: at most capacity
// units, the terminating zero included. kInvalidArgument (nothing written)
// for a null buffer or a capacity below 1, else 0.
int32_t copyToBuffer(const std::u16string& text, char16_t* buffer, int32_t capacity);

// "%.3f" of seconds, the way effect lines show positions.
std::string formatSeconds(double seconds);
// Text in double quotes, for effect lines.
std::string quoted(const std::string& text);

} // namespace Quillet
