// Formatter of the heap log lines.
#include "vcom/heap_log_format.h"

#include <algorithm>

namespace Quillet::HLIB {

namespace {

class LineWriter {
public:
    // out is not empty; the last character is kept for the terminator.
    explicit LineWriter(std::span<char> out) : out_(out), capacity_(static_cast<uint32_t>(out.size() - 1)) {}
    void put(char c) {
        if (length_ < capacity_) {
            out_[length_++] = c;
        }
    }
    void repeat(char c, uint32_t times) {
        for (uint32_t i = 0; i < times; ++i) {
            put(c);
        }
    }
    uint32_t finish() {
        out_[length_] = '\0';
        return length_;
    }
    bool full() const { return length_ >= capacity_; }

private:
    std::span<char> out_;
    uint32_t capacity_;
    uint32_t length_ = 0;
};

struct Conversion {
    bool zeroPad = false;
    bool plus = false;
    uint32_t width = 0;
};

uint32_t textLength(const char* text) {
    uint32_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

// Digits of value in base (10 or 16), most significant first.
uint32_t toDigits(uint64_t value, uint32_t base, bool upper, char* digits) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // A 64-bit value has at most 20 decimal or 16 hexadecimal digits, so 24 is enough for both
    // bases.
    char reversed[24];
    uint32_t n = 0;
    // The body runs once even for 0, which gives the digit "0" rather than no digits.
    do {
        reversed[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    for (uint32_t i = 0; i < n; ++i) {
        digits[i] = reversed[n - 1 - i];
    }
    return n;
}

void writeNumber(LineWriter& writer, const Conversion& conv, uint64_t magnitude, char sign, uint32_t base, bool upper) {
    char digits[24];
    const uint32_t count = toDigits(magnitude, base, upper, digits);
    const uint32_t body = count + (sign != '\0' ? 1u : 0u);
    const uint32_t pad = conv.width > body ? conv.width - body : 0;
    if (!conv.zeroPad) {
        writer.repeat(' ', pad);
    }
    if (sign != '\0') {
        writer.put(sign);
    }
    if (conv.zeroPad) {
        writer.repeat('0', pad);
    }
    for (uint32_t i = 0; i < count; ++i) {
        writer.put(digits[i]);
    }
}

void writeText(LineWriter& writer, const Conversion& conv, const char* text) {
    const uint32_t length = textLength(text);
    writer.repeat(' ', conv.width > length ? conv.width - length : 0);
    for (uint32_t i = 0; i < length; ++i) {
        writer.put(text[i]);
    }
}

// Reads the flags ('0', '+') and the width of a conversion, leaving p on
// its letter. The width stops at 1000, wider than any line.
Conversion readConversion(const char*& p) {
    Conversion conv;
    for (; *p == '0' || *p == '+'; ++p) {
        (*p == '0' ? conv.zeroPad : conv.plus) = true;
    }
    for (; *p >= '0' && *p <= '9'; ++p) {
        conv.width = conv.width * 10 + static_cast<uint32_t>(*p - '0');
        if (conv.width > 1000) {
            conv.width = 1000;
        }
    }
    return conv;
}

// Writes a signed decimal; the '+' flag signs a positive value.
void writeSigned(LineWriter& writer, const Conversion& conv, int value) {
    const int64_t wide = value;
    const char sign = wide < 0 ? '-' : (conv.plus && wide > 0 ? '+' : '\0');
    const uint64_t magnitude = static_cast<uint64_t>(wide < 0 ? -wide : wide);
    writeNumber(writer, conv, magnitude, sign, 10, false);
}

// Writes one character, right-aligned in the width.
void writeCharacter(LineWriter& writer, const Conversion& conv, int value) {
    writer.repeat(' ', conv.width > 1 ? conv.width - 1 : 0);
    writer.put(static_cast<char>(value));
}

} // namespace

uint32_t formatLogLine(std::span<char> out, const char* format, va_list arguments) {
    if (out.empty()) {
        return 0;
    }
    LineWriter writer(out.first(std::min<size_t>(out.size(), UINT32_MAX)));
    for (const char* p = format; p != nullptr && *p != '\0' && !writer.full(); ++p) {
        if (*p != '%') {
            writer.put(*p);
            continue;
        }
        ++p;
        const Conversion conv = readConversion(p);
        switch (*p) {
        case '\0':
            return writer.finish();
        case 'd':
            writeSigned(writer, conv, va_arg(arguments, int));
            break;
        case 'x':
        case 'X': {
            const unsigned value = va_arg(arguments, unsigned);
            writeNumber(writer, conv, value, '\0', 16, *p == 'X');
            break;
        }
        case 's': {
            const char* text = va_arg(arguments, const char*);
            writeText(writer, Conversion{false, false, conv.width}, text != nullptr ? text : "(null)");
            break;
        }
        case 'c':
            writeCharacter(writer, conv, va_arg(arguments, int));
            break;
        default: // '%' and letters the formatter does not know
            writer.put(*p);
            break;
        }
    }
    return writer.finish();
}

uint32_t formatLogLineArgs(char* out, uint32_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const uint32_t written =
        formatLogLine(out != nullptr ? std::span<char>(out, size) : std::span<char>(), format, arguments);
    va_end(arguments);
    return written;
}

} // namespace Quillet::HLIB
