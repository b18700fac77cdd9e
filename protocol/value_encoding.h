// The value encodings of console payloads: 7-bit values, fourteen-bit
// numbers, counted texts and wide units.
//
// Every payload byte that a builder or writer produces is below 0x80, except
// the bytes of 8-bit texts, which travel unchanged; a text holding 0xF7 (the
// end byte) is never written, since it would cut the frame in two.
#pragma once
#include <cstdint>
#include <span>

namespace Quillet {

inline constexpr int32_t kMaxSevenBit = 0x7F;
inline constexpr int32_t kMaxNumber = 0x3FFF;  // largest value two 7-bit groups carry
inline constexpr int32_t kMaxTextLength = 127; // bytes of a counted text
inline constexpr int32_t kTextCapacity = 128;  // text buffers of the records
inline constexpr uint32_t kWideUnitBytes = 3;

constexpr bool fitsSevenBits(int32_t value) { return value >= 0 && value <= kMaxSevenBit; }
constexpr bool fitsNumber(int32_t value) { return value >= 0 && value <= kMaxNumber; }

// A record's text length as the writers use it: limited to 0..127, so that
// a damaged record can never make a writer read past its text buffer.
constexpr int32_t clampTextLength(int32_t length) {
    return length < 0 ? 0 : (length > kMaxTextLength ? kMaxTextLength : length);
}

// The text of a record's buffer with the record's stored length, limited
// as clampTextLength limits it.
constexpr std::span<const char> recordText(const char (&text)[kTextCapacity], int32_t length) {
    return std::span<const char>(text).first(static_cast<size_t>(clampTextLength(length)));
}

// Fourteen-bit number, high group first: (v >> 7) & 0x7F, then v & 0x7F.
inline void writeNumber(uint8_t* out, int32_t value) {
    out[0] = static_cast<uint8_t>((value >> 7) & 0x7F);
    out[1] = static_cast<uint8_t>(value & 0x7F);
}

// Both bytes masked to 7 bits.
inline int32_t readNumberMasked(const uint8_t* in) { return (in[0] & 0x7F) * 128 + (in[1] & 0x7F); }

// The first byte taken whole (0..255), the second masked.
inline int32_t readNumberFirstWhole(const uint8_t* in) { return in[0] * 128 + (in[1] & 0x7F); }

// One 16-bit unit as three bytes: u & 0x7F; (u >> 7) & 0x7F; and u as a
// signed number shifted right by 14 (sign kept) & 0x7F.
void writeWideUnit(uint8_t* out, char16_t unit);

// Rebuilds a unit: (b0 & 0x7F) | ((b1 << 7) & 0x3FFF) | (b2 << 14), kept to
// 16 bits.
char16_t readWideUnit(const uint8_t* in);

// Reads the counted text at payload[pos]: false (pos unchanged) when the
// count byte or any of the bytes it promises lies beyond the payload.
// Otherwise advances pos past all c text bytes and, when text is not null,
// copies the first min(c, 127) bytes into text (128 bytes), puts a zero
// after them and stores min(c, 127) in *textLength (when not null).
bool readCountedText(std::span<const uint8_t> payload, uint32_t& pos, char* text, int32_t* textLength);

// Whether a text may go out as a counted text: not null, 1..127 bytes and
// no 0xF7 among them. Takes the builders' arguments as they come, so that
// a null text with a length is refused here.
bool isSendableText(const char* text, int32_t length);

// Whether the text contains the end byte 0xF7.
bool containsFrameEnd(std::span<const char> text);

// Writes the count byte and the bytes unchanged into out, which has room
// for them; returns 1 + the text's length. The caller has checked the text
// with isSendableText.
uint32_t writeCountedText(uint8_t* out, std::span<const char> text);

} // namespace Quillet
