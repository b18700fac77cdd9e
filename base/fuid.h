// FUID: the 16-byte class and interface identifier.
#pragma once
#include <cstdint>
#include "module/interfaces/funknown.h"

namespace Quillet {

class FUID {
public:
    FUID();                              // all zero
    explicit FUID(const uint8_t* bytes); // copies 16 bytes; null gives all zero
    explicit FUID(const TuidBytes& bytes);
    FUID(const FUID& other);
    FUID& operator=(const FUID& other);
    virtual ~FUID();

    // Replaces the bytes with a new identifier; false (unchanged) on failure.
    bool generate();

    const uint8_t* data() const { return data_; }
    bool equals(const uint8_t* bytes) const; // raw compare; null is never equal
    bool operator==(const FUID& other) const { return equals(other.data_); }
    bool isZero() const;

private:
    uint8_t data_[16];
};

} // namespace Quillet
