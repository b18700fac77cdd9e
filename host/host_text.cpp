// Conversions between UTF-8 and 16-bit text, bounded copies into a module's
// buffer, and the host's seconds and quoted texts.
#include "host/host_text.h"
#include <algorithm>
#include <cstdio>
#include "module/interfaces/funknown.h"

namespace Quillet {

// Reads one sequence per pass: the lead byte gives the top bits and the count of bytes to follow,
// each of which adds six bits. C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        size_t extra = 0;
        if (c >= 0xF0 && c < 0xF8) {
            code = c & 0x07u;
            extra = 3;
        } else if (c >= 0xE0) {
            code = c & 0x0Fu;
            extra = 2;
        } else if (c >= 0xC0) {
            code = c & 0x1Fu;
            extra = 1;
        }
        // A broken sequence keeps its lead byte as a Latin-1 unit.
        bool valid = i + extra < text.size();
        // Testing valid first keeps a sequence cut off by the end of the text from being read past
        // it.
        for (size_t k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                valid = false;
            else
                code = (code << 6) | (next & 0x3Fu);
        }
        // With extra back at 0 the pass uses up one byte, so the bytes after a broken lead are
        // decoded afresh.
        if (!valid) {
            code = c;
            extra = 0;
        }
        // A code beyond 16 bits becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FFu)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        // A high surrogate is joined with the next unit when that is a low one, and ++i skips the
        // unit so used: 0xD83D 0xDE00 gives 0x1F600 again.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

std::u16string terminatedUtf16(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

int32_t copyToBuffer(const std::u16string& text, char16_t* buffer, int32_t capacity) {
    if (!buffer || capacity < 1)
        return kInvalidArgument;
    // The check above keeps capacity - 1 from going negative before the cast. Longer text is cut:
    // five units into a capacity of 4 leave three and the zero, which copy does not write itself.
    const size_t units = std::min(text.size(), static_cast<size_t>(capacity - 1));
    text.copy(buffer, units);
    buffer[units] = 0;
    return kResultOk;
}

std::string formatSeconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string escapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // As an unsigned byte, the UTF-8 bytes from 0x80 up stay out of the control range even
        // where char is signed.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
            out += hex;
        }
    }
    return out;
}

// Backslashes go in before escapeControls runs; the other way round, the backslash of an escaped
// newline would be doubled.
std::string quoted(const std::string& text) {
    std::string inner;
    inner.reserve(text.size());
    for (const char c : text) {
        if (c == '"' || c == '\\')
            inner.push_back('\\');
        inner.push_back(c);
    }
    std::string out(1, '"');
    out.append(escapeControls(inner));
    out.push_back('"');
    return out;
}

std::string traceStamp(uint64_t milliseconds) {
    char stamp[32];
    // The remainder is padded with zeros, so 12005 ms shows as 12.005 and not 12.5.
    std::snprintf(stamp, sizeof stamp, "%6llu.%03u ", static_cast<unsigned long long>(milliseconds / 1000),
                  static_cast<unsigned>(milliseconds % 1000));
    return stamp;
}

} // namespace Quillet
