/*
 * Two countdowns in turn, delay and then repeat, pace a held key.
 */
#include "extension/locate_hold.h"

namespace Quillet {

void LocateHold::set(bool held) {
    fields_.held = held;
    fields_.repeating = false;
    fields_.delay = kRepeatDelayMs;
    fields_.repeat = 0;
}

bool LocateHold::advance(int32_t elapsed) {
    if (!fields_.held)
        return false;
    if (fields_.repeating) {
        fields_.repeat -= elapsed;
        if (fields_.repeat > 0)
            return false;
        // Overshoot is dropped: a call of 250 ms yields one repeat, not two.
        fields_.repeat = kRepeatMs;
        return true;
    }
    fields_.delay -= elapsed;
    if (fields_.delay <= 0) {
        fields_.repeating = true;
        // Already due, so the next call repeats without waiting another 100 ms.
        fields_.repeat = 0;
    }
    return false;
}

} // namespace Quillet
