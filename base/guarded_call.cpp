// The tally of exceptions stopped at the host's calls, and its trace line.
#include "base/guarded_call.h"

#include <cstdio>

namespace Quillet {

void StoppedExceptions::note(const char* what) noexcept {
    // Only the first is said: a body that throws on every idle call would
    // otherwise fill the trace. The count keeps the rest.
    if (count_.fetch_add(1, std::memory_order_relaxed) != 0)
        return;
    char line[256];
    std::snprintf(line, sizeof line,
                  "Module - a call of the host ended in an exception (%s), which the module stopped before the "
                  "host; later ones are counted, not traced\n",
                  what != nullptr ? what : "not a std::exception");
    std::fputs(line, stdout);
    std::fflush(stdout);
}

StoppedExceptions& stoppedExceptions() noexcept {
    static StoppedExceptions tally;
    return tally;
}

void noteStoppedException() noexcept {
    // Rethrown only to read its text; what() itself must not throw, and
    // anything that escapes here is caught the same way.
    try {
        throw;
    } catch (const std::exception& error) {
        stoppedExceptions().note(error.what());
    } catch (...) {
        stoppedExceptions().note(nullptr);
    }
}

} // namespace Quillet
