// A frame splitter's sink that writes down what it is handed, as one text
// line per message in order, and counts the bytes of those messages.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame_splitter.h"

namespace Quillet::testing_support::protocol_tests {

class SplitRecording final : public FrameSplitter::Sink {
public:
    // "frame F0 7D ... F7"
    void onFrame(std::span<const uint8_t> frame) override {
        std::string line = "frame";
        for (const uint8_t byte : frame) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", byte);
            line += hex;
        }
        lines.push_back(line);
        handedBytes += frame.size();
    }
    // "channel <type> <channel> <first> <second>", in decimal
    void onChannelMessage(uint8_t type, uint8_t channel, uint8_t first, uint8_t second) override {
        lines.push_back("channel " + std::to_string(type) + " " + std::to_string(channel) + " " +
                        std::to_string(first) + " " + std::to_string(second));
        // Program change and channel pressure carry one data byte.
        handedBytes += type == 0xC || type == 0xD ? 2 : 3;
    }

    std::vector<std::string> lines;
    uint64_t handedBytes = 0;
};

// The line a frame is written down as.
inline std::string splitLine(const std::vector<uint8_t>& frame) {
    SplitRecording recording;
    recording.onFrame(frame);
    return recording.lines.front();
}

} // namespace Quillet::testing_support::protocol_tests
