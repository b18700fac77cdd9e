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
// Text in double quotes, for effect lines and answers: a backslash and a
// double quote inside get a backslash before them, and control characters
// are escaped as by escapeControls, so that the text stays on its line and
// its end is where the quote closes.
std::string quoted(const std::string& text);
// The text with every control character (below 0x20, and 0x7F) written as
// \n, \r, \t or \xHH; everything else as it is. No text can then start a
// line of its own.
std::string escapeControls(const std::string& text);
// The time stamp of a trace line, as the console's trace writes it:
// seconds with milliseconds, right-aligned, then a blank ("    12.345 ").
std::string traceStamp(uint64_t milliseconds);

} // namespace Quillet
