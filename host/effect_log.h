// The list of "host: " lines: every effect a module has on the host, kept
// for tests and, when a sink is set, printed as it happens.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace Quillet {

class EffectLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    // Called with each new line (prefix included); empty: keep only.
    void setSink(Sink sink) { sink_ = std::move(sink); }

    // Adds "host: " + text.
    void add(const std::string& text);

    const std::vector<std::string>& lines() const { return lines_; }
    // The lines so far, and forgets them.
    std::vector<std::string> take();
    void clear() { lines_.clear(); }
    // How many lines equal "host: " + text exactly.
    size_t count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }

private:
    std::vector<std::string> lines_;
    Sink sink_;
};

} // namespace Quillet
