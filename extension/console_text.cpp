// Narrows host text to the console's 8-bit code page and counted length.
#include "extension/console_text.h"

#include <algorithm>
#include <cstring>

#include "base/fstring.h"
#include "protocol/value_encoding.h"

namespace Quillet {

int32_t hostTextToConsole(const char16_t* text, int32_t units, char* out) {
    out[0] = '\0';
    if (text == nullptr || units <= 0)
        return 0;
    String converted(text, units, true);
    if (!converted.convertToNarrow(0))
        return 0;
    const auto length = static_cast<int32_t>(std::min<uint32_t>(converted.length(), kMaxTextLength));
    std::memcpy(out, converted.narrowText(), static_cast<size_t>(length));
    std::memset(out + length, 0, static_cast<size_t>(kTextCapacity - length));
    return length;
}

} // namespace Quillet
