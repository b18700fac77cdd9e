// EffectLog: appends "host: " lines, dropping the oldest beyond its capacity,
// and passes every line to the sink.
#include "host/effect_log.h"
#include <algorithm>
#include "host/host_text.h"

namespace Quillet {

void EffectLog::setCapacity(size_t lines) {
    capacity_ = std::max<size_t>(1, lines);
    while (lines_.size() > capacity_)
        makeRoom();
}

// With capacity 5 and 5 lines, gone is 5 - 2 = 3, so two lines stay. At least one line goes each
// time, which lets the loop in setCapacity end.
void EffectLog::makeRoom() {
    // The older half at once, so that adding stays cheap.
    const size_t gone = std::max<size_t>(1, std::min(lines_.size(), capacity_ - capacity_ / 2));
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(gone));
    dropped_ += gone;
}

void EffectLog::add(const std::string& text) {
    if (lines_.size() >= capacity_)
        makeRoom();
    // Whatever a module named things, a line stays one line.
    lines_.push_back("host: " + escapeControls(text));
    if (sink_)
        sink_(lines_.back());
}

std::vector<std::string> EffectLog::take() {
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
}

size_t EffectLog::count(const std::string& text) const {
    const std::string line = "host: " + escapeControls(text);
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

} // namespace Quillet
