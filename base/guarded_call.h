// Calls that must not let an exception out: the host's calls into the module.
// An exception stopped there is counted, and the first one is said in the
// trace, so that a fault which the host never sees still leaves a mark.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>

namespace Quillet {

// A tally of the exceptions stopped at the host's calls. Any thread may note
// one; exactly one line is printed to standard output, for the first.
class StoppedExceptions {
public:
    // Counts one exception; what is its text (null for one that is no
    // std::exception). The first of this tally prints the trace line.
    void note(const char* what) noexcept;
    // How many were noted.
    uint64_t count() const noexcept { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> count_{0};
};

// The module's one tally, which guardedCall notes into.
StoppedExceptions& stoppedExceptions() noexcept;

// Notes the exception being handled into the module's tally; only called
// from inside a catch block.
void noteStoppedException() noexcept;

// Runs body and swallows any exception: the host's calls into the module
// must never see one. A swallowed exception is noted.
template <class Body>
void guardedCall(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        noteStoppedException();
    }
}

// The same for a body with a result; fallback when it throws.
template <class Result, class Body>
Result guardedCall(Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        noteStoppedException();
        return fallback;
    }
}

} // namespace Quillet
