// guardedCall: the host's call returns whatever its body throws, and what it
// stopped is counted, with one trace line for the first of a tally.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include "base/guarded_call.h"

namespace Quillet::testing_support::base_tests {
namespace {

// How often needle occurs in text.
int occurrences(const std::string& text, const std::string& needle) {
    int found = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++found;
    return found;
}

const std::string kTraceStart = "Module - a call of the host ended in an exception (";

TEST(StoppedExceptions, OnlyTheFirstIsTracedAndEveryOneIsCounted) {
    StoppedExceptions tally;
    ::testing::internal::CaptureStdout();
    tally.note("socket table full");
    tally.note("second");
    tally.note(nullptr);
    const std::string trace = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(tally.count(), 3u);
    EXPECT_EQ(trace, kTraceStart + "socket table full), which the module stopped before the host; later ones are "
                                   "counted, not traced\n");
}

TEST(StoppedExceptions, OneThatIsNoStandardExceptionIsNamedSo) {
    StoppedExceptions tally;
    ::testing::internal::CaptureStdout();
    tally.note(nullptr);
    const std::string trace = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(trace, kTraceStart + "not a std::exception)"), 1) << trace;
}

// Each kind of exception a body can throw, through both forms of the guard:
// none gets out, the form with a result gives its fallback, and each one is
// counted by the module's tally. The trace line comes at most once for the
// whole program (the tally may have noted one before these).
TEST(GuardedCall, StopsCountsAndTracesOnceWhatTheBodyThrows) {
    const uint64_t before = stoppedExceptions().count();
    ::testing::internal::CaptureStdout();
    guardedCall([] { throw std::runtime_error("idle call failed"); });
    guardedCall([] { throw 7; });
    EXPECT_EQ(guardedCall<int>(-1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(guardedCall<int>(-1, [] { return 5; }), 5);
    guardedCall([] {});
    const std::string trace = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(stoppedExceptions().count(), before + 3);
    if (before == 0) {
        EXPECT_EQ(occurrences(trace, kTraceStart + "idle call failed)"), 1) << trace;
    }
    EXPECT_EQ(occurrences(trace, kTraceStart), before == 0 ? 1 : 0) << trace;
}

} // namespace
} // namespace Quillet::testing_support::base_tests
