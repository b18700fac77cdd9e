// FrameSplitter: cuts the received bytes into F0..F7 frames, dropping and
// counting the bytes that belong to no frame.
#include "console/frame_splitter.h"

#include "protocol/frame_format.h"

namespace Quillet::Console {

void FrameSplitter::push(const uint8_t* data, size_t length, const FrameSink& sink)
{
    if (data == nullptr)
        return;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = data[i];
        if (!inFrame_) {
            if (byte == kFrameStart) {
                inFrame_ = true;
                pending_.assign(1, byte);
            } else {
                ++dropped_;
            }
            continue;
        }
        pending_.push_back(byte);
        if (byte == kFrameEnd) {
            inFrame_ = false;
            // The pointer is good only during the call, as pending_ is cleared right after.
            if (sink)
                sink(pending_.data(), static_cast<uint32_t>(pending_.size()));
            pending_.clear();
        } else if (pending_.size() >= kFrameCapacity) {
            // A frame may fill kFrameCapacity bytes exactly, if the last is the end byte.
            dropped_ += pending_.size();
            pending_.clear();
            inFrame_ = false;
        }
    }
}

} // namespace Quillet::Console
