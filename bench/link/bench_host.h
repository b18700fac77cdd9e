// kx-host as the benchmark runs it: natively, under valgrind or as
// kx-host.exe under Wine, with every output line stamped with the time it
// arrived (the host flushes after each line).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace Quillet::Bench {

struct HostLaunch {
    std::vector<std::string> command; // program and arguments, before the host's own options
    std::vector<std::string> environment;
    std::vector<std::string> options; // kx-host options
};

class BenchHost {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    BenchHost() = default;
    ~BenchHost();
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    bool start(const HostLaunch& launch, std::string* error);
    bool send(const std::string& line);
    // Several lines in one write, so they wait in the host's input together.
    bool sendBatch(const std::vector<std::string>& lines);

    size_t lineCount() const;
    std::string line(size_t index) const;
    int64_t lineTime(size_t index) const;
    // The first line from `from` on containing text, waiting at most
    // timeoutMs; kNone when none came.
    size_t waitLine(const std::string& text, size_t from, uint32_t timeoutMs) const;
    std::string transcript(size_t lastLines = 30) const;

    uint32_t pid() const { return child_ != nullptr ? platform::processId(child_) : 0; }
    // quit, then wait; kills it when it does not end in time.
    void stop(uint32_t timeoutMs = 10000);

private:
    void readOutput();

    platform::ChildProcess* child_ = nullptr;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int64_t> times_;
    std::string partial_;
    bool ended_ = false;
    std::atomic<bool> stopReading_{false};
};

} // namespace Quillet::Bench
