/*
 * Holds the meter levels and decides when a frame of them is due. A request opens a time window,
 * which advance counts down along with the time to the next frame; frameSent restarts only the
 * latter. A pending reset zeroes the levels before they are read again.
 */
#include "extension/meter_state.h"

#include <cstddef>

#include "protocol/parameter_index.h"

namespace Quillet {

void MeterState::request(int32_t interval) {
    fields_.meterInterval = interval;
    fields_.meterCountdown = interval;
    fields_.meterRequestTime = kMeterRequestMs;
    fields_.metersActive = true;
}

bool MeterState::takeReset() {
    if (!fields_.meterResetPending)
        return false;
    fields_.meterResetPending = false;
    fields_.primaryLevels.fill(0);
    fields_.secondaryLevels.fill(0);
    fields_.stereoPrimaryLevels.fill(0);
    fields_.stereoSecondaryLevels.fill(0);
    return true;
}

void MeterState::storeLevel(int32_t index, int32_t level) {
    if (index >= ParameterIndex::kCount)
        return;
    // Tested from the highest block down, so a lower bound alone picks the array and the
    // subtraction gives the slot.
    if (index >= ParameterIndex::kStereoSecondaryMeters)
        fields_.stereoSecondaryLevels[static_cast<size_t>(index - ParameterIndex::kStereoSecondaryMeters)] = level;
    else if (index >= ParameterIndex::kStereoPrimaryMeters)
        fields_.stereoPrimaryLevels[static_cast<size_t>(index - ParameterIndex::kStereoPrimaryMeters)] = level;
    else if (index >= ParameterIndex::kSecondaryMeters)
        fields_.secondaryLevels[static_cast<size_t>(index - ParameterIndex::kSecondaryMeters)] = level;
    else if (index >= ParameterIndex::kPrimaryMeters)
        fields_.primaryLevels[static_cast<size_t>(index - ParameterIndex::kPrimaryMeters)] = level;
}

bool MeterState::advance(int32_t elapsed) {
    if (!fields_.metersActive)
        return false;
    fields_.meterRequestTime -= elapsed;
    // Checked first: a request that runs out in this call yields no frame, even if one was due.
    if (fields_.meterRequestTime <= 0) {
        fields_.metersActive = false;
        fields_.meterRequestTime = 0;
        return false;
    }
    fields_.meterCountdown -= elapsed;
    // Not restarted here: from 20, two calls with 15 leave 5, then -10, which stays due until
    // frameSent.
    return fields_.meterCountdown <= 0;
}

void MeterState::clearStereoLevels() {
    fields_.stereoPrimaryLevels.fill(0);
    fields_.stereoSecondaryLevels.fill(0);
}

} // namespace Quillet
