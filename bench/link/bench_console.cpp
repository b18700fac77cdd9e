// BenchConsole: the console emulator's link, pumped by the benchmark, with each
// received frame kept as its decoded line and arrival time.
#include "bench/link/bench_console.h"

#include "bench/link/bench_clock.h"
#include "protocol/frame_text.h"

namespace Quillet::Bench {

// Collects what the link's observer reports: received frames go to frames_ with their arrival
// time, and firstHelloUs_ is set once, while it is still 0. The waiting methods pump the link
// themselves, then look at the list or at the link's state. frames_ has no lock, so the observer
// has to run on the thread that pumps and reads.
BenchConsole::BenchConsole(uint16_t port) {
    Console::LinkOptions options;
    options.port = port;
    options.reconnectDelayMs = 200;
    link_ = std::make_unique<Console::ConsoleLink>(options);
    link_->addObserver([this](const Console::LinkEvent& event) {
        if (event.kind == Console::LinkEventKind::FrameReceived) {
            frames_.push_back({nowUs(), describeFrame(event.frame, event.length)});
        } else if (event.kind == Console::LinkEventKind::FrameSent && firstHelloUs_ == 0) {
            if (describeFrame(event.frame, event.length).rfind("Hello", 0) == 0)
                firstHelloUs_ = nowUs();
        }
    });
    link_->start();
}

size_t BenchConsole::waitFrame(const std::string& text, size_t from, uint32_t timeoutMs) {
    const int64_t end = nowUs() + static_cast<int64_t>(timeoutMs) * 1000;
    size_t next = from;
    for (;;) {
        // next keeps its place between pumps, so old frames are not compared again. Scanning
        // before the deadline check finds a frame already there even with timeoutMs 0.
        for (; next < frames_.size(); ++next)
            if (frames_[next].text.rfind(text, 0) == 0)
                return next;
        const int64_t left = end - nowUs();
        if (left <= 0)
            return kNone;
        link_->pump(left > 1000 ? 1 : 0);
    }
}

bool BenchConsole::waitLinked(uint32_t timeoutMs) {
    return link_->pumpUntil(
        [this] { return link_->linkState() == Console::LinkState::Linked && link_->state().markerListComplete; },
        timeoutMs);
}

void BenchConsole::pumpFor(int64_t us) {
    const int64_t end = nowUs() + us;
    // The remainder is taken from the clock again after each pump: 2500 us starts with pump(2),
    // and the last part under 1 ms uses pump(0).
    for (int64_t left = us; left > 0; left = end - nowUs())
        link_->pump(left >= 1000 ? static_cast<uint32_t>(left / 1000) : 0);
}

} // namespace Quillet::Bench
