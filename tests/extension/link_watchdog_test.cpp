// The link watchdog on its own: a hello links the console for 10 s, every
// hello starts the time again, and the time running out unlinks it once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/link_watchdog.h"

namespace Quillet {
namespace {

// A step of a case: a hello (elapsed < 0) or an idle call of elapsed ms.
constexpr int32_t kHello = -1;

struct WatchdogCase {
    std::string name;
    std::vector<int32_t> steps;
    size_t expiries;
    LinkWatchdog::Fields after;
};

void PrintTo(const WatchdogCase& c, std::ostream* out) { *out << c.name; }

class LinkWatchdogCases : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(LinkWatchdogCases, EndsLinkedOrNotWithItsExpiries) {
    const WatchdogCase& c = GetParam();
    LinkWatchdog watchdog;
    size_t expiries = 0;
    for (int32_t step : c.steps) {
        if (step == kHello)
            watchdog.hello();
        else
            expiries += watchdog.advance(step) ? 1 : 0;
    }
    EXPECT_EQ(expiries, c.expiries);
    EXPECT_EQ(watchdog.fields().connected, c.after.connected);
    EXPECT_EQ(watchdog.connected(), c.after.connected);
    EXPECT_EQ(watchdog.fields().watchdogTime, c.after.watchdogTime);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LinkWatchdogCases,
    ::testing::Values(WatchdogCase{"NoHelloNoTime", {1000, 1000, 20000}, 0, {false, 0}},
                      WatchdogCase{"HelloLinks", {kHello}, 0, {true, 10000}},
                      WatchdogCase{"OneMillisecondLeft", {kHello, 1000, 8999}, 0, {true, 1}},
                      WatchdogCase{"RunsOutExactly", {kHello, 9000, 1000}, 1, {false, 0}},
                      WatchdogCase{"RunsOutPastZero", {kHello, 9999, 1000}, 1, {false, 0}},
                      WatchdogCase{"ExpiresOnlyOnce", {kHello, 10000, 1000, 1000}, 1, {false, 0}},
                      WatchdogCase{"HelloRestartsTheTime", {kHello, 9000, kHello, 9000}, 0, {true, 1000}},
                      WatchdogCase{"HelloLinksAgainAfterExpiry", {kHello, 10000, kHello, 10}, 1, {true, 9990}},
                      WatchdogCase{"NoTimePassingKeepsTheLink", {kHello, 0, 0}, 0, {true, 10000}}),
    [](const ::testing::TestParamInfo<WatchdogCase>& param) { return param.param.name; });

} // namespace
} // namespace Quillet
