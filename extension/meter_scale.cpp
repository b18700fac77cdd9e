// Maps a meter's dB value or display text to its step on the console's scale.
#include "extension/meter_scale.h"

#include "base/fstring.h"

namespace Quillet {

int32_t meterStepOf(double value) {
    for (size_t i = 0; i < kMeterThresholds.size(); ++i) {
        if (kMeterThresholds[i] > value)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t meterLevelOfText(const char16_t* text) {
    const String reading(text != nullptr ? text : u"");
    double value = 0.0;
    if (reading.search(1, ConstString(u"oo")) >= 1)
        value = kMeterSilenceValue;
    else if (!reading.parseDouble(value, 0, true))
        value = 0.0;
    return meterStepOf(value);
}

} // namespace Quillet
