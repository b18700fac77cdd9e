#include "host/effect_log.h"
#include <algorithm>

namespace Quillet {

void EffectLog::add(const std::string& text) {
    lines_.push_back("host: " + text);
    if (sink_)
        sink_(lines_.back());
}

std::vector<std::string> EffectLog::take() {
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
}

size_t EffectLog::count(const std::string& text) const {
    const std::string line = "host: " + text;
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

} // namespace Quillet
