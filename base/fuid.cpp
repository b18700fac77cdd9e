// FUID: copying, comparing and generating the 16-byte identifiers.
#include "base/fuid.h"
#include <cstring>
#include "platform/guid.h"

namespace Quillet {

FUID::FUID() { std::memset(data_, 0, sizeof data_); }

FUID::FUID(const uint8_t* bytes) {
    if (bytes)
        std::memcpy(data_, bytes, sizeof data_);
    else
        std::memset(data_, 0, sizeof data_);
}

FUID::FUID(const TuidBytes& bytes) { std::memcpy(data_, bytes.data(), sizeof data_); }

FUID::FUID(const FUID& other) { std::memcpy(data_, other.data_, sizeof data_); }

FUID& FUID::operator=(const FUID& other) {
    if (this != &other)
        std::memcpy(data_, other.data_, sizeof data_);
    return *this;
}

FUID::~FUID() = default;

bool FUID::generate() {
    // Generated into a local array first, so a failed call cannot leave data_ partly overwritten.
    uint8_t fresh[16];
    if (!platform::generateGuid(fresh))
        return false;
    std::memcpy(data_, fresh, sizeof data_);
    return true;
}

bool FUID::equals(const uint8_t* bytes) const { return tuidEqual(data_, bytes); }

bool FUID::isZero() const {
    for (uint8_t b : data_)
        if (b != 0)
            return false;
    return true;
}

} // namespace Quillet
