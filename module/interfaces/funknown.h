// The base interface of the component model, identifiers as raw bytes and
// the 32-bit result codes.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

namespace Quillet {

using tresult = int32_t;
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1; // also: initialize refuses the host
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);

// 16 identifier bytes in the memory layout of a Windows GUID.
using TuidBytes = std::array<uint8_t, 16>;

constexpr TuidBytes makeTuid(uint32_t data1, uint16_t data2, uint16_t data3, uint8_t b0, uint8_t b1, uint8_t b2,
                             uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7) {
    return TuidBytes{static_cast<uint8_t>(data1),
                     static_cast<uint8_t>(data1 >> 8),
                     static_cast<uint8_t>(data1 >> 16),
                     static_cast<uint8_t>(data1 >> 24),
                     static_cast<uint8_t>(data2),
                     static_cast<uint8_t>(data2 >> 8),
                     static_cast<uint8_t>(data3),
                     static_cast<uint8_t>(data3 >> 8),
                     b0,
                     b1,
                     b2,
                     b3,
                     b4,
                     b5,
                     b6,
                     b7};
}

// Raw comparison of two identifiers; a null pointer equals nothing.
inline bool tuidEqual(const uint8_t* a, const uint8_t* b) {
    return a != nullptr && b != nullptr && std::memcmp(a, b, 16) == 0;
}

// Every interface of the component model begins with these three slots.
// Interfaces are abstract classes without virtual destructors, so the table
// layout is exactly the one a host expects.
class FUnknown {
public:
    // The identifier of COM's IUnknown.
    static constexpr TuidBytes iid =
        makeTuid(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

    // Stores the interface with one added reference and returns 0, or
    // stores null and returns kNoInterface.
    virtual tresult queryInterface(const uint8_t* interfaceId, void** object) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
};

} // namespace Quillet
