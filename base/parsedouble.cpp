// ConstString::parseDouble: reading a number the way the formatted-read
// conversion "%lf" does, independent of the process's locale (a host may
// have switched the decimal separator).
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include "base/fstring.h"
#include "base/wideliteraltable.h"

namespace Quillet {

namespace {

bool isScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Where the first significant digit of a number's digits stands, in powers
// of the base (binary for a hexadecimal number), and where its exponent
// begins.
struct DigitPosition {
    long long magnitude = 0;        // 0 for the first digit before the point
    bool significant = false;       // false when every digit is 0
    const char* exponent = nullptr; // the exponent mark, or end without one
};

// The position of [p, end), the matched digits with decimal point and
// exponent: each digit after the first significant one and before the point
// moves it up, each digit after the point up to the first significant one
// moves it down.
DigitPosition firstSignificantDigit(const char* p, const char* end, bool hex) {
    const char exponentMark = hex ? 'p' : 'e';
    const int step = hex ? 4 : 1;
    DigitPosition at;
    bool seenPoint = false;
    for (; p < end && (*p | 0x20) != exponentMark; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!at.significant) {
            if (seenPoint)
                at.magnitude -= step;
            at.significant = *p != '0';
        } else if (!seenPoint) {
            at.magnitude += step;
        }
    }
    at.exponent = p;
    return at;
}

// For a number too large or too small for a double, the value "%lf" stores:
// infinity when the number's magnitude is at least 1, else 0. [p, end) is
// the matched digits (with decimal point and exponent).
double outOfRangeValue(const char* p, const char* end, bool hex) {
    const DigitPosition at = firstSignificantDigit(p, end, hex);
    if (!at.significant)
        return 0.0;
    long long magnitude = at.magnitude;
    if (at.exponent < end) {
        // An exponent too long for strtoll comes back saturated; adding the
        // digits' position to it must saturate too, not overflow.
        const long long exponent = std::strtoll(at.exponent + 1, nullptr, 10);
        if (exponent > 0 && magnitude > std::numeric_limits<long long>::max() - exponent)
            return HUGE_VAL;
        if (exponent < 0 && magnitude < std::numeric_limits<long long>::min() - exponent)
            return 0.0;
        magnitude += exponent;
    }
    return magnitude >= 0 ? HUGE_VAL : 0.0;
}

// One "%lf" conversion at text: optional white space, optional sign, then a
// decimal or hexadecimal floating-point number, infinity or NaN.
bool readNumber(const char* text, const char* end, double& value) {
    const char* p = text;
    while (p < end && isScanSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p == '+' || *p == '-')
        return false;
    double result = 0.0;
    std::from_chars_result read{};
    bool hex = false;
    if (end - p > 2 && p[0] == '0' && (p[1] | 0x20) == 'x' &&
        (isHexDigit(p[2]) || (p[2] == '.' && end - p > 3 && isHexDigit(p[3])))) {
        hex = true;
        p += 2;
        read = std::from_chars(p, end, result, std::chars_format::hex);
    } else {
        read = std::from_chars(p, end, result, std::chars_format::general);
    }
    if (read.ec == std::errc::invalid_argument)
        return false;
    if (read.ec == std::errc::result_out_of_range)
        result = outOfRangeValue(p, read.ptr, hex);
    value = negative ? -result : result;
    return true;
}

} // namespace

bool ConstString::parseDouble(double& value, uint32_t offset, bool scanToEnd) const {
    if (storage_ == nullptr || length_ == 0 || offset >= length_)
        return false;
    String copy;
    if (wide_)
        copy.assign(wideStorage(), static_cast<int32_t>(length_), false);
    else
        copy.assign(narrowStorage(), static_cast<int32_t>(length_), false);
    if (copy.length() != length_)
        return false; // out of memory
    // The first "," at or after offset is read as the decimal point.
    if (wide_) {
        const char16_t comma = wideChar(','), point = wideChar('.');
        auto* units = static_cast<char16_t*>(const_cast<void*>(copy.buffer()));
        for (uint32_t i = offset; i < length_; ++i)
            if (units[i] == comma) {
                units[i] = point;
                break;
            }
        if (!copy.convertToNarrow(0))
            return false;
    } else {
        auto* bytes = static_cast<char*>(const_cast<void*>(copy.buffer()));
        for (uint32_t i = offset; i < length_; ++i)
            if (bytes[i] == ',') {
                bytes[i] = '.';
                break;
            }
    }
    const char* text = static_cast<const char*>(copy.buffer());
    const uint32_t length = copy.length();
    for (uint32_t pos = offset; pos < length; ++pos) {
        if (readNumber(text + pos, text + length, value))
            return true;
        if (!scanToEnd)
            return false;
    }
    return false;
}

} // namespace Quillet
