// Narrows host text to the console's 8-bit code page and counted length.
#include "extension/console_text.h"

#include <algorithm>
#include <cstring>

#include "base/fstring.h"
#include "protocol/value_encoding.h"

namespace Quillet {

int32_t hostTextToConsole(std::span<const char16_t> text, std::span<char, kTextCapacity> out) {
    // Written first so that both early returns leave empty, terminated text in a buffer the caller
    // may not have initialised.
    out[0] = '\0';
    if (text.empty())
        return 0;
    String converted(text.data(), static_cast<int32_t>(text.size()), true);
    if (!converted.convertToNarrow(0))
        return 0;
    const auto length = static_cast<int32_t>(std::min<uint32_t>(converted.length(), kMaxTextLength));
    std::memcpy(out.data(), converted.narrowText(), static_cast<size_t>(length));
    // Clears the whole tail, so no stale bytes follow the text when a shorter one replaces a
    // longer one.
    std::memset(out.data() + length, 0, static_cast<size_t>(kTextCapacity - length));
    return length;
}

} // namespace Quillet
