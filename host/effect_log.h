// The list of "host: " lines: every effect a module has on the host, kept
// for tests and, when a sink is set, printed as it happens. Only the most
// recent lines are kept, so that a long run (a console flooding keys) does
// not grow the host without bound; the sink sees every line.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Quillet {

class EffectLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    // Lines kept unless told otherwise.
    static constexpr size_t kDefaultCapacity = 65536;

    // Called with each new line (prefix included); empty: keep only.
    void setSink(Sink sink) { sink_ = std::move(sink); }
    // Keeps at most lines lines (at least 1); when full, the older half
    // goes.
    void setCapacity(size_t lines);
    size_t capacity() const { return capacity_; }

    // Adds "host: " + text, its control characters escaped
    // (escapeControls of host_text.h).
    void add(const std::string& text);

    // The lines kept, oldest first.
    const std::vector<std::string>& lines() const { return lines_; }
    // The lines so far, and forgets them.
    std::vector<std::string> take();
    void clear() { lines_.clear(); }
    // How many lines equal "host: " + text (escaped as add escapes it)
    // exactly, among those kept.
    size_t count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    // Lines that were let go to stay within the capacity.
    size_t dropped() const { return dropped_; }

private:
    void makeRoom();

    std::vector<std::string> lines_;
    Sink sink_;
    size_t capacity_ = kDefaultCapacity;
    size_t dropped_ = 0;
};

} // namespace Quillet
