// One locate direction's key hold (previous or next marker): the key's
// command runs once on the press, then repeats while the key stays held.
#pragma once
#include <cstdint>

namespace Quillet {

class LocateHold {
public:
    // Times, in milliseconds.
    static constexpr int32_t kRepeatDelayMs = 500; // from the press to the repeat phase
    static constexpr int32_t kRepeatMs = 100;      // between two repeats

    // The hold's state, read through fields().
    struct Fields {
        bool held = false;      // the console holds the key
        bool repeating = false; // past the delay, in the repeat phase
        int32_t delay = 0;      // time left before the held key starts repeating
        int32_t repeat = 0;     // time left until the next repeat
    };

    // The console's press (held true) or release (false): either starts the
    // delay again, out of the repeat phase.
    void set(bool held);
    // Every field back to its initial value (the extension's terminate).
    void clear() { fields_ = Fields{}; }
    // Counts elapsed milliseconds down while held; true when a repeat is due
    // now. The next repeat is counted from this one before it returns, so
    // an idle call nested in the repeat's command counts on from it rather
    // than repeating once more. The first repeat comes on the call after
    // the one in which the delay ran out.
    bool advance(int32_t elapsed);

    bool held() const { return fields_.held; }
    const Fields& fields() const { return fields_; }

private:
    Fields fields_;
};

} // namespace Quillet
