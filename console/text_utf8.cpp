// Converts the link's texts to UTF-8: Windows-1252 bytes and 16-bit units, with
// U+FFFD for what has no character.
#include "console/text_utf8.h"

namespace Quillet::Console {

namespace {

// Turns 16-bit units and Windows-1252 bytes into UTF-8, typed UTF-8 back into Windows-1252, and
// measures or cuts UTF-8 by code points. Both ways into UTF-8 reduce their input to code points
// and share one encoder; the way back decodes one code point at a time and searches the table that
// the forward way indexes. Bad input does not stop a conversion: it becomes a replacement
// character, a question mark or a byte passed through.
constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unused ones.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The lead byte tells the length and each later byte carries six bits. U+20AC takes three bytes,
// E2 82 AC: its top four bits are 2, the next six 0x02, the last six 0x2C. Surrogates are not
// tested for here, so callers must replace them first.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Outside 0x80..0x9F a byte equals its code point, so only that range needs the table: 0x80 gives
// U+20AC, 0x81 the replacement character, and 0xE9 stays U+00E9.
char32_t fromCodePage(uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        const char16_t c = kHighControls[byte - 0x80];
        return c == 0 ? kReplacement : c;
    }
    return byte;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns 0xFFFFFFFF for
// an invalid sequence (i then moves by one byte).
char32_t decodeUtf8(const std::string& text, size_t& i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        ++i;
        return 0xFFFFFFFF;
    }
    // The last byte of the sequence, at i + extra, must lie inside the text; a three-byte lead
    // with only one byte after it stops here, before the loop could read past the end.
    if (i + extra >= text.size()) {
        ++i;
        return 0xFFFFFFFF;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        // Only the lead byte is skipped, so the byte that broke the sequence is looked at again as
        // a possible start of its own.
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0xFFFFFFFF;
        }
        c = (c << 6) | (next & 0x3F);
    }
    i += extra + 1;
    return c;
}

} // namespace

std::string utf8FromBigEndianUnits(const char* bytes, int32_t byteLength) {
    std::string out;
    if (bytes == nullptr)
        return out;
    for (int32_t i = 0; i + 1 < byteLength; i += 2) {
        const char16_t unit =
            static_cast<char16_t>((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1]));
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < byteLength) {
            const char16_t low =
                static_cast<char16_t>((static_cast<uint8_t>(bytes[i + 2]) << 8) | static_cast<uint8_t>(bytes[i + 3]));
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half supplies ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D <<
                // 10) + 0x200 = U+1F600. The extra step of i skips the low half.
                appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A high surrogate without its partner ends up here too; only that unit is used up, so the
        // one after it is still converted by itself.
        appendUtf8(out, (unit >= 0xD800 && unit < 0xE000) ? kReplacement : unit);
    }
    return out;
}

std::string utf8FromCodePage1252(const char* bytes, int32_t length) {
    std::string out;
    for (int32_t i = 0; bytes != nullptr && i < length; ++i)
        appendUtf8(out, fromCodePage(static_cast<uint8_t>(bytes[i])));
    return out;
}

std::string codePage1252FromUtf8(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const char32_t c = decodeUtf8(text, i);
        if (c == 0xFFFFFFFF) {
            out += text[start];
            continue;
        }
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            out += static_cast<char>(c);
            continue;
        }
        // Stays '?' unless the table holds c. U+20AC is found at index 0 and becomes byte 0x80.
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            if (kHighControls[k] != 0 && kHighControls[k] == c)
                mapped = static_cast<char>(0x80 + k);
        }
        out += mapped;
    }
    return out;
}

size_t displayWidth(const std::string& utf8) {
    size_t width = 0;
    for (char c : utf8) {
        if ((static_cast<uint8_t>(c) & 0xC0) != 0x80)
            ++width;
    }
    return width;
}

std::string clipToWidth(const std::string& utf8, size_t width) {
    size_t columns = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<uint8_t>(utf8[i]) & 0xC0) != 0x80) {
            // The cut falls on the lead byte of the first code point too many, so the one before
            // it keeps all its bytes.
            if (columns == width)
                return utf8.substr(0, i);
            ++columns;
        }
    }
    return utf8;
}

} // namespace Quillet::Console
