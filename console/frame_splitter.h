// Cuts the byte stream from the module into frames: runs that begin with
// 0xF0 and end with the next 0xF7 (8-bit text inside a frame may hold any
// other byte, 0xF0 included). Bytes outside such runs, and runs longer than
// the longest frame, are dropped and counted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Quillet::Console {

class FrameSplitter {
public:
    using FrameSink = std::function<void(const uint8_t* frame, uint32_t length)>;

    // Adds received bytes; calls sink once per complete frame, in order. A
    // frame may be split over several calls.
    void push(const uint8_t* data, size_t length, const FrameSink& sink);
    // Forgets a partly received frame (the connection has gone).
    void reset() { pending_.clear(); inFrame_ = false; }

    // Bytes dropped so far: outside frames or in over-long runs.
    uint64_t droppedBytes() const { return dropped_; }

private:
    std::vector<uint8_t> pending_;
    bool inFrame_ = false;
    uint64_t dropped_ = 0;
};

} // namespace Quillet::Console
