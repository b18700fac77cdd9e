// The console's link watchdog: the console counts as linked from its hello
// until no hello has come for 10 s; every hello starts the time again.
#pragma once
#include <cstdint>

namespace Quillet {

class LinkWatchdog {
public:
    static constexpr int32_t kWatchdogMs = 10000;

    // The watchdog's state, read through fields().
    struct Fields {
        bool connected = false;   // the console said hello and the time has not run out
        int32_t watchdogTime = 0; // time left before the console counts as gone
    };

    // The console's hello: linked, with the whole time ahead.
    void hello();
    // Counts elapsed milliseconds down while the time runs; true when it
    // ran out now: the console is no longer linked and the time is 0.
    bool advance(int32_t elapsed);

    bool connected() const { return fields_.connected; }
    const Fields& fields() const { return fields_; }

private:
    Fields fields_;
};

} // namespace Quillet
