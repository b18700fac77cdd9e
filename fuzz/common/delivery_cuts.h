// Cuts a byte stream into deliveries of 1 to 32 bytes, as TCP may hand it
// over; a small generator seeded from the input picks the lengths.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Quillet::FuzzChecks {

class DeliveryCuts {
public:
    explicit DeliveryCuts(uint32_t seed) : state_(seed) {}

    // Calls deliver(data, length) for consecutive pieces of [data, data + size).
    template <class Deliver>
    void feed(const uint8_t* data, size_t size, Deliver deliver) {
        size_t at = 0;
        while (at < size) {
            const size_t piece = std::min<size_t>(size - at, next());
            deliver(data + at, piece);
            at += piece;
        }
    }

private:
    uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return 1 + (state_ >> 16) % 32;
    }

    uint32_t state_;
};

} // namespace Quillet::FuzzChecks
