// Writes and reads the payload encodings: 16-bit units as three 7-bit bytes,
// counted texts, and the check that a text can be sent inside a frame.
#include "protocol/value_encoding.h"

#include <cstring>

namespace Quillet {

// Converts 16-bit units and texts to and from payload bytes. A unit is split into groups of 7, 7
// and 2 bits, which readWideUnit joins again. writeCountedText copies without any check of its
// own, so isSendableText, which uses containsFrameEnd, has to pass first.
void writeWideUnit(uint8_t* out, char16_t unit) {
    const auto signedUnit = static_cast<int16_t>(unit);
    out[0] = static_cast<uint8_t>(unit & 0x7F);
    out[1] = static_cast<uint8_t>((unit >> 7) & 0x7F);
    // The sign fills the upper bits: 0x8000 gives 0x7E here, 0x4000 gives 0x01.
    out[2] = static_cast<uint8_t>((signedUnit >> 14) & 0x7F);
}

char16_t readWideUnit(const uint8_t* in) {
    const uint32_t unit =
        (in[0] & 0x7Fu) | ((static_cast<uint32_t>(in[1]) << 7) & 0x3FFFu) | (static_cast<uint32_t>(in[2]) << 14);
    // The mask drops the sign copies: 0x7E << 14 is 0x1F8000, which leaves 0x8000.
    return static_cast<char16_t>(unit & 0xFFFFu);
}

bool readCountedText(std::span<const uint8_t> payload, uint32_t& pos, char* text, int32_t* textLength) {
    if (pos >= payload.size())
        return false;
    const uint32_t count = payload[pos];
    // pos is below the size here, so the subtraction cannot wrap.
    if (count > payload.size() - pos - 1)
        return false;
    const uint32_t kept = count > static_cast<uint32_t>(kMaxTextLength) ? static_cast<uint32_t>(kMaxTextLength) : count;
    if (text != nullptr) {
        std::memcpy(text, payload.subspan(pos + 1).data(), kept);
        text[kept] = '\0';
    }
    if (textLength != nullptr)
        *textLength = static_cast<int32_t>(kept);
    // Skips the whole text, not just the kept part: a count of 200 moves pos by 201.
    pos += 1 + count;
    return true;
}

bool containsFrameEnd(std::span<const char> text) {
    for (const char c : text) {
        // Where char is signed, 0xF7 would be negative and never match without the cast.
        if (static_cast<uint8_t>(c) == 0xF7)
            return true;
    }
    return false;
}

bool isSendableText(const char* text, int32_t length) {
    return text != nullptr && length >= 1 && length <= kMaxTextLength &&
           !containsFrameEnd(std::span(text, static_cast<size_t>(length)));
}

uint32_t writeCountedText(uint8_t* out, std::span<const char> text) {
    out[0] = static_cast<uint8_t>(text.size() & 0x7F);
    std::memcpy(out + 1, text.data(), text.size());
    return 1 + static_cast<uint32_t>(text.size());
}

} // namespace Quillet
