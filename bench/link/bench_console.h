// The benchmark's console: the console emulator's link, with every frame it
// receives kept as its decoded line and the time it arrived.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console_link.h"

namespace Quillet::Bench {

struct TimedFrame {
    int64_t us;
    std::string text; // "LampOn 3 Cycle"
};

class BenchConsole {
public:
    explicit BenchConsole(uint16_t port);

    Console::ConsoleLink& link() { return *link_; }
    const std::vector<TimedFrame>& frames() const { return frames_; }
    // The first received frame from `from` on whose line begins with text,
    // pumping the link for at most timeoutMs; kNone when none came.
    size_t waitFrame(const std::string& text, size_t from, uint32_t timeoutMs);
    // Pumps until linked with the first full report in (marker list complete).
    bool waitLinked(uint32_t timeoutMs);
    // Keeps the link going for that long.
    void pumpFor(int64_t us);
    int64_t firstHelloUs() const { return firstHelloUs_; }
    void forget() { frames_.clear(); }

    static constexpr size_t kNone = static_cast<size_t>(-1);

private:
    std::unique_ptr<Console::ConsoleLink> link_;
    std::vector<TimedFrame> frames_;
    int64_t firstHelloUs_ = 0;
};

} // namespace Quillet::Bench
