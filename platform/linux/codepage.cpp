// Code-page conversions for the two code pages the module meets on Linux:
// 1252 (which also stands for the ANSI code page) and UTF-8, with the
// results and failure rules of MultiByteToWideChar and WideCharToMultiByte.
#include "platform/codepage.h"

#include <cstring>
#include <span>

#include "platform/linux/cp1252_table.h"

namespace Quillet::platform {

namespace {

// MultiByteToWideChar flags Windows accepts for a single-byte code page:
// MB_PRECOMPOSED, MB_COMPOSITE, MB_USEGLYPHCHARS, MB_ERR_INVALID_CHARS.
// Every 1252 text is precomposed already; composition and glyph forms are
// not applied.
constexpr uint32_t kMbKnownFlags = 0x0000000F;
// WideCharToMultiByte flags for a single-byte code page: WC_DISCARDNS,
// WC_SEPCHARS, WC_DEFAULTCHAR, WC_COMPOSITECHECK, WC_NO_BEST_FIT_CHARS. No
// best-fit mapping is done here, so all of them change nothing.
constexpr uint32_t kWcSingleByteFlags = 0x00000670;

enum class Page { Unknown, Cp1252, Utf8 };

Page pageOf(uint32_t codePage) {
    if (codePage == kCodePageAnsi) {
        codePage = ansiCodePage();
    }
    if (codePage == kCodePage1252) {
        return Page::Cp1252;
    }
    return codePage == kCodePageUtf8 ? Page::Utf8 : Page::Unknown;
}

// Collects output units into destination; with an empty one it only
// counts. A unit that does not fit marks the conversion failed.
template <typename Unit>
class Output {
public:
    explicit Output(std::span<Unit> destination)
        : destination_(destination), capacity_(static_cast<int32_t>(destination.size())) {}

    bool fits(int32_t units) const { return capacity_ == 0 || count_ + units <= capacity_; }
    void put(Unit unit) {
        if (capacity_ != 0) {
            if (count_ >= capacity_) {
                overflow_ = true;
                return;
            }
            destination_[count_] = unit;
        }
        ++count_;
    }
    void markOverflow() { overflow_ = true; }
    int32_t result() const { return overflow_ ? 0 : count_; }
    bool failed() const { return overflow_; }

private:
    std::span<Unit> destination_;
    int32_t capacity_;
    int32_t count_ = 0;
    bool overflow_ = false;
};

size_t length16(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

// The number of continuation bytes after a UTF-8 lead byte and the range of
// the first of them, which rules out over-long forms, surrogates and values
// above U+10FFFF. False for a byte that cannot start a sequence.
bool utf8Lead(uint8_t lead, int* continuations, uint8_t* low, uint8_t* high) {
    *low = 0x80;
    *high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        *continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        *continuations = 2;
        if (lead == 0xE0) {
            *low = 0xA0;
        } else if (lead == 0xED) {
            *high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        *continuations = 3;
        if (lead == 0xF0) {
            *low = 0x90;
        } else if (lead == 0xF4) {
            *high = 0x8F;
        }
    } else {
        return false;
    }
    return true;
}

// Decodes UTF-8. An invalid sequence (its longest valid-looking start, or a
// single byte) becomes one U+FFFD, or fails the call when strict.
int32_t utf8ToWide(std::span<const uint8_t> source, bool strict, Output<char16_t>& out) {
    const size_t length = source.size();
    size_t i = 0;
    while (i < length && !out.failed()) {
        const uint8_t lead = source[i];
        if (lead < 0x80) {
            out.put(lead);
            ++i;
            continue;
        }
        int continuations = 0;
        uint8_t low = 0;
        uint8_t high = 0;
        bool valid = utf8Lead(lead, &continuations, &low, &high);
        uint32_t value = lead & (0x3Fu >> continuations);
        size_t next = i + 1;
        for (int k = 0; valid && k < continuations; ++k) {
            if (next >= length || source[next] < low || source[next] > high) {
                valid = false;
                break;
            }
            value = (value << 6) | (source[next] & 0x3Fu);
            ++next;
            low = 0x80;
            high = 0xBF;
        }
        if (!valid) {
            if (strict) {
                return 0;
            }
            out.put(0xFFFD);
        } else if (value >= 0x10000) {
            if (!out.fits(2)) {
                out.markOverflow();
                break;
            }
            value -= 0x10000;
            out.put(static_cast<char16_t>(0xD800 + (value >> 10)));
            out.put(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            out.put(static_cast<char16_t>(value));
        }
        i = next;
    }
    return out.result();
}

// The value that marks a surrogate without its partner under strict
// decoding; no character has it.
constexpr uint32_t kUnpairedSurrogate = 0xFFFFFFFF;

// Reads the character at source[i], taking a surrogate pair whole and
// moving i onto its second half. An unpaired surrogate reads as U+FFFD, or
// as kUnpairedSurrogate when strict.
uint32_t readUtf16Character(std::span<const char16_t> source, bool strict, size_t& i) {
    const uint32_t value = source[i];
    if (value < 0xD800 || value > 0xDFFF) {
        return value;
    }
    const bool paired = value <= 0xDBFF && i + 1 < source.size() && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF;
    if (paired) {
        ++i;
        return 0x10000 + ((value - 0xD800) << 10) + (source[i] - 0xDC00u);
    }
    return strict ? kUnpairedSurrogate : 0xFFFD;
}

// Writes one character as UTF-8, whole or not at all. Returns false, with
// the overflow marked, when it does not fit.
bool writeUtf8Character(uint32_t value, Output<char>& out) {
    const int32_t size = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    if (!out.fits(size)) {
        out.markOverflow();
        return false;
    }
    if (size == 1) {
        out.put(static_cast<char>(value));
        return true;
    }
    const uint8_t leadMarks[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    out.put(static_cast<char>(leadMarks[size] | (value >> (6 * (size - 1)))));
    for (int32_t k = size - 2; k >= 0; --k) {
        out.put(static_cast<char>(0x80 | ((value >> (6 * k)) & 0x3F)));
    }
    return true;
}

// Encodes UTF-16 as UTF-8. A surrogate without its partner becomes U+FFFD,
// or fails the call when strict. A character is written whole or not at all.
int32_t wideToUtf8(std::span<const char16_t> source, bool strict, Output<char>& out) {
    for (size_t i = 0; i < source.size() && !out.failed(); ++i) {
        const uint32_t value = readUtf16Character(source, strict, i);
        if (value == kUnpairedSurrogate) {
            return 0;
        }
        if (!writeUtf8Character(value, out)) {
            break;
        }
    }
    return out.result();
}

} // namespace

uint32_t ansiCodePage() { return kCodePage1252; }

int32_t multiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int32_t sourceLength,
                            char16_t* destination, int32_t destinationSize) {
    if (source == nullptr || sourceLength == 0 || destinationSize < 0 ||
        (destination == nullptr && destinationSize > 0)) {
        return 0;
    }
    // The one place where the caller's pointers and counts become spans.
    const size_t length = sourceLength < 0 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(source), length);
    Output<char16_t> out({destination, static_cast<size_t>(destinationSize)});
    switch (pageOf(codePage)) {
    case Page::Cp1252:
        if ((flags & ~kMbKnownFlags) != 0) {
            return 0;
        }
        for (size_t i = 0; i < bytes.size() && !out.failed(); ++i) {
            out.put(cp1252ToUnicode(bytes[i]));
        }
        return out.result();
    case Page::Utf8:
        // Windows accepts only MB_ERR_INVALID_CHARS for UTF-8.
        if ((flags & ~kMbErrInvalidChars) != 0) {
            return 0;
        }
        return utf8ToWide(bytes, (flags & kMbErrInvalidChars) != 0, out);
    case Page::Unknown:
        break;
    }
    return 0;
}

int32_t wideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int32_t sourceLength,
                            char* destination, int32_t destinationSize, const char* defaultChar, bool* usedDefault) {
    if (source == nullptr || sourceLength == 0 || destinationSize < 0 ||
        (destination == nullptr && destinationSize > 0)) {
        return 0;
    }
    // The one place where the caller's pointers and counts become spans.
    const size_t length = sourceLength < 0 ? length16(source) + 1 : static_cast<size_t>(sourceLength);
    const std::span<const char16_t> units(source, length);
    Output<char> out({destination, static_cast<size_t>(destinationSize)});
    switch (pageOf(codePage)) {
    case Page::Cp1252: {
        if ((flags & ~kWcSingleByteFlags) != 0) {
            return 0;
        }
        const char replacement = defaultChar != nullptr ? *defaultChar : '?';
        bool replaced = false;
        for (size_t i = 0; i < units.size() && !out.failed(); ++i) {
            const int32_t byte = cp1252FromUnicode(units[i]);
            if (byte < 0) {
                replaced = true;
                out.put(replacement);
            } else {
                out.put(static_cast<char>(byte));
            }
        }
        if (usedDefault != nullptr) {
            *usedDefault = replaced;
        }
        return out.result();
    }
    case Page::Utf8:
        // Windows refuses a default character and its report for UTF-8, and
        // accepts only WC_ERR_INVALID_CHARS as a flag.
        if (defaultChar != nullptr || usedDefault != nullptr || (flags & ~kWcErrInvalidChars) != 0) {
            return 0;
        }
        return wideToUtf8(units, (flags & kWcErrInvalidChars) != 0, out);
    case Page::Unknown:
        break;
    }
    return 0;
}

} // namespace Quillet::platform
