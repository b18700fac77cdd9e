// BenchHost: starts kx-host as the benchmark's child process, stamps each of
// its output lines with the time it arrived, and waits for given lines.
#include "bench/link/bench_host.h"

#include "bench/link/bench_clock.h"

namespace Quillet::Bench {

// Two threads share one child process: the reader thread made by start() files complete lines
// under mutex_, while the caller's thread writes commands and polls those lines. lines_ and times_
// grow together under the lock, so one index serves both. stop() asks the child to quit, kills it
// if it overstays, joins the reader and only then releases child_, which the reader uses until its
// end. A second stop() finds child_ null and does nothing.
BenchHost::~BenchHost() { stop(2000); }

bool BenchHost::start(const HostLaunch& launch, std::string* error) {
    std::vector<std::string> argv = launch.command;
    argv.insert(argv.end(), launch.options.begin(), launch.options.end());
    std::vector<const char*> args;
    for (const std::string& a : argv)
        args.push_back(a.c_str());
    // The pointers lead into argv and launch.environment, so those strings must stay unchanged
    // until processStart returns; the null entry ends the array.
    args.push_back(nullptr);
    std::vector<const char*> env;
    for (const std::string& e : launch.environment)
        env.push_back(e.c_str());
    env.push_back(nullptr);
    child_ = platform::processStart(args.data(), env.data(), true);
    if (child_ == nullptr) {
        *error = "cannot start " + (argv.empty() ? std::string("(nothing)") : argv[0]);
        return false;
    }
    reader_ = std::thread([this] { readOutput(); });
    return true;
}

void BenchHost::readOutput() {
    char buffer[4096];
    for (;;) {
        const int32_t n = platform::processRead(child_, buffer, 200);
        // The 200 ms limit brings the loop back to look at stopReading_ even when the child stays
        // silent.
        if (n == platform::kProcessTimedOut) {
            if (stopReading_.load())
                return;
            continue;
        }
        // Taken before the lock, so waiting for mutex_ does not make the lines look later. Lines
        // completed by the same read share this time.
        const int64_t at = nowUs();
        std::lock_guard<std::mutex> guard(mutex_);
        if (n <= 0) {
            ended_ = true;
            return;
        }
        // A read may end in the middle of a line: "host: re" followed by "ady\nok" files "host:
        // ready" with the second read's time and keeps "ok" until its newline comes.
        partial_.append(buffer, static_cast<size_t>(n));
        size_t end = 0;
        while ((end = partial_.find('\n')) != std::string::npos) {
            std::string text = partial_.substr(0, end);
            if (!text.empty() && text.back() == '\r')
                text.pop_back(); // Wine writes CRLF
            lines_.push_back(std::move(text));
            times_.push_back(at);
            partial_.erase(0, end + 1);
        }
    }
}

bool BenchHost::send(const std::string& line) { return sendBatch({line}); }

bool BenchHost::sendBatch(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    // A short write counts as failure too.
    return child_ != nullptr && platform::processWrite(child_, text) == static_cast<int32_t>(text.size());
}

size_t BenchHost::lineCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_.size();
}

std::string BenchHost::line(size_t index) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return index < lines_.size() ? lines_[index] : std::string();
}

int64_t BenchHost::lineTime(size_t index) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return index < times_.size() ? times_[index] : 0;
}

size_t BenchHost::waitLine(const std::string& text, size_t from, uint32_t timeoutMs) const {
    const int64_t end = nowUs() + static_cast<int64_t>(timeoutMs) * 1000;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            for (size_t i = from; i < lines_.size(); ++i)
                if (lines_[i].find(text) != std::string::npos)
                    return i;
            // Looked at after the scan and under the same lock, so a line that came just before
            // the end is still found.
            if (ended_)
                return kNone;
        }
        if (nowUs() >= end)
            return kNone;
        // Sleeps with the mutex released so that the reader can add lines. The polling step does
        // not blur lineTime(), which the reader has already fixed.
        sleepUs(100);
    }
}

std::string BenchHost::transcript(size_t lastLines) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string text;
    // The comparison keeps the unsigned subtraction from wrapping: with lastLines 30, 50 lines
    // start at index 20 and 12 lines start at 0.
    for (size_t i = lines_.size() > lastLines ? lines_.size() - lastLines : 0; i < lines_.size(); ++i)
        text += "  | " + lines_[i] + "\n";
    return text;
}

void BenchHost::stop(uint32_t timeoutMs) {
    if (child_ == nullptr)
        return;
    send("quit");
    platform::processCloseInput(child_);
    if (!platform::processWait(child_, timeoutMs, nullptr))
        platform::processKill(child_);
    // A process the host started (Wine's) may hold the pipe open.
    stopReading_.store(true);
    if (reader_.joinable())
        reader_.join();
    platform::processRelease(child_);
    child_ = nullptr;
}

} // namespace Quillet::Bench
