// The console's meter scale: 128 steps from silence to full scale, and the
// step that a meter's display text ("-12.5", "-oo") falls on.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace Quillet {

// The buffer and the capacity in which a meter's text is read.
inline constexpr int32_t kMeterTextUnits = 16;
inline constexpr int32_t kMeterTextCapacity = 10;
// The value that the text of minus infinity stands for.
inline constexpr double kMeterSilenceValue = -96.0;

// Threshold i: -95 + 6 × (i div 8) + d(i mod 8) for i < 126, with d = (0, 1,
// 2, 3, 3, 4, 4, 5); threshold 126 is 0 and threshold 127 is 128. So steps 4
// and 6 of every group of eight are never reached.
constexpr std::array<double, 128> makeMeterThresholds() {
    constexpr int32_t kStep[8] = {0, 1, 2, 3, 3, 4, 4, 5};
    std::array<double, 128> thresholds{};
    for (int32_t i = 0; i < 126; ++i) {
        // The group of eight that step i belongs to: a whole number on purpose.
        const int32_t group = i / 8;
        thresholds[static_cast<size_t>(i)] = -95.0 + 6.0 * group + kStep[i % 8];
    }
    thresholds[126] = 0.0;
    thresholds[127] = 128.0;
    return thresholds;
}
inline constexpr std::array<double, 128> kMeterThresholds = makeMeterThresholds();

// The first step whose threshold is above value; -1 when none is (also for
// NaN).
int32_t meterStepOf(double value);

// The value of a meter text: -96 when "oo" stands at index 1 or later,
// otherwise the first number found in the text, or 0 when there is none.
// Then its step. Null text counts as empty.
int32_t meterLevelOfText(const char16_t* text);

} // namespace Quillet
