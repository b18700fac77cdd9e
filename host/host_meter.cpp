// HostMeter: a channel's peak and average parameters per side, showing their
// levels as dB texts.
#include "host/host_meter.h"
#include <cmath>
#include <cstdio>
#include "host/host_text.h"

namespace Quillet {
namespace {

// A level parameter's name: the channel's name, the level (" peak" or
// " average") and the side (" left", " right" or nothing for one side).
std::string levelName(const std::string& channelName, const char* level, const std::string& side) {
    std::string name = channelName;
    name += level;
    name += side;
    return name;
}

} // namespace

std::u16string meterText(double db) {
    if (db <= kSilenceDb)
        return u"-oo";
    char text[32];
    // Rounding comes before the sign is chosen, so 0.04 gives "0.0" without a plus and -0.04 gives
    // "0.0" rather than "-0.0", while 3.46 becomes "+3.5".
    const double rounded = std::round(db * 10) / 10;
    std::snprintf(text, sizeof text, rounded > 0 ? "+%.1f" : "%.1f", rounded == 0 ? 0.0 : rounded);
    return utf8ToUtf16(text);
}

HostMeter::HostMeter(HostCore& core, const std::string& channelName, int32_t sides)
    : HostObject(core.live, "meter of " + quoted(channelName)) {
    for (int32_t side = 0; side < sides; ++side) {
        const std::string suffix = sides > 1 ? (side == 0 ? " left" : " right") : "";
        primary_.push_back(new HostParameter(core, levelName(channelName, " peak", suffix), 0, kSilenceDb, u"-oo"));
        secondary_.push_back(
            new HostParameter(core, levelName(channelName, " average", suffix), 0, kSilenceDb, u"-oo"));
    }
}

HostMeter::~HostMeter() {
    for (HostParameter* p : primary_)
        p->drop();
    for (HostParameter* p : secondary_)
        p->drop();
}

void HostMeter::setLevels(int32_t side, double peakDb, double averageDb) {
    if (side < 0 || side >= meterCount())
        return;
    const auto at = static_cast<size_t>(side);
    // Clamps the stored number as well as the text: -200 is kept as -144.
    const double peak = peakDb <= kSilenceDb ? kSilenceDb : peakDb;
    const double average = averageDb <= kSilenceDb ? kSilenceDb : averageDb;
    primary_[at]->set(0, peak, meterText(peak));
    secondary_[at]->set(0, average, meterText(average));
}

void HostMeter::goAway() {
    for (HostParameter* p : primary_)
        p->goAway();
    for (HostParameter* p : secondary_)
        p->goAway();
}

} // namespace Quillet
