// The bytes that a pointer and a length name, as one span.
//
// The operations whose form the host, the connection service or the
// console's wire format fix take a pointer and a length, and may be handed
// a null pointer with a length. Their bytes become a span here, once, at
// that boundary; everything inside works on spans.
#pragma once
#include <cstdint>
#include <span>

namespace Quillet {

// data[0..length) as a span; null data gives no bytes whatever the length,
// so a check of the span's size refuses it as it would an empty run.
inline std::span<const uint8_t> byteSpan(const uint8_t* data, uint32_t length) {
    if (data == nullptr)
        return {};
    return {data, length};
}

} // namespace Quillet
