// A locate key's hold on its own: the press starts a 500 ms delay, the
// repeats come every 100 ms from the call after the delay ran out, and a
// release or a press from any state starts over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/locate_hold.h"

namespace Quillet {
namespace {

// One step of a case: press, release, clear, or an idle call of n ms.
struct Step {
    enum Kind { Press, Release, Clear, Idle } kind;
    // Read only for Idle; the other kinds leave it at 0.
    int32_t elapsed = 0;
};

struct HoldCase {
    std::string name;
    std::vector<Step> steps;
    size_t repeats; // idle calls that answered a repeat is due
    LocateHold::Fields after;
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class LocateHoldCases : public ::testing::TestWithParam<HoldCase> {};

TEST_P(LocateHoldCases, EndsInItsStateWithItsRepeats) {
    const HoldCase& c = GetParam();
    LocateHold hold;
    size_t repeats = 0;
    for (const Step& step : c.steps) {
        switch (step.kind) {
        case Step::Press:
            hold.set(true);
            break;
        case Step::Release:
            // A release puts the delay back to 500 and leaves it there, even without a press
            // before it; clear() sets it to 0.
            hold.set(false);
            break;
        case Step::Clear:
            hold.clear();
            break;
        case Step::Idle:
            // Counts calls, not elapsed time: one idle call adds at most one repeat, however many
            // milliseconds it carries.
            repeats += hold.advance(step.elapsed) ? 1 : 0;
            break;
        }
    }
    EXPECT_EQ(repeats, c.repeats);
    const LocateHold::Fields& f = hold.fields();
    EXPECT_EQ(f.held, c.after.held);
    EXPECT_EQ(f.repeating, c.after.repeating);
    // The two counters are compared as well, because they carry a partly spent wait from one idle
    // call to the next.
    EXPECT_EQ(f.delay, c.after.delay);
    EXPECT_EQ(f.repeat, c.after.repeat);
    EXPECT_EQ(hold.held(), c.after.held);
}

constexpr Step press{Step::Press};
constexpr Step release{Step::Release};
constexpr Step clear{Step::Clear};
constexpr Step idle(int32_t ms) { return Step{Step::Idle, ms}; }

// Expected fields are held, repeating, delay, repeat. In RepeatsEveryHundred the press sets the
// delay to 500 and idle(520) takes it to -20, where it stays; that call only enters the repeat
// phase. idle(20) finds the repeat wait used up, answers the first repeat and sets the wait to
// 100. 50, 49 and 1 use that up for the second repeat, and idle(100) gives the third, leaving 100.
// In PressAgainWhileRepeatingRestartsTheDelay the second press drops the -100 left by idle(600)
// and starts from 500, so idle(100) leaves 400.
INSTANTIATE_TEST_SUITE_P(
    Steps, LocateHoldCases,
    ::testing::Values(HoldCase{"NotHeldCountsNothing", {idle(1000), idle(1000)}, 0, {false, false, 0, 0}},
                      HoldCase{"PressStartsTheDelay", {press}, 0, {true, false, 500, 0}},
                      HoldCase{"DelayNotYetOut", {press, idle(499)}, 0, {true, false, 1, 0}},
                      HoldCase{"DelayOutEntersTheRepeatPhaseWithoutARepeat", {press, idle(500)}, 0, {true, true, 0, 0}},
                      HoldCase{"FirstRepeatOnTheNextCall", {press, idle(500), idle(0)}, 1, {true, true, 0, 100}},
                      HoldCase{"RepeatsEveryHundred",
                               {press, idle(520), idle(20), idle(50), idle(49), idle(1), idle(100)},
                               3,
                               {true, true, -20, 100}},
                      HoldCase{"ReleaseWhileRepeatingStartsOver",
                               {press, idle(500), idle(0), idle(97), release},
                               1,
                               {false, false, 500, 0}},
                      HoldCase{"ReleaseWithoutPress", {release}, 0, {false, false, 500, 0}},
                      HoldCase{
                          "ReleasedStopsRepeating", {press, idle(500), release, idle(1000)}, 0, {false, false, 500, 0}},
                      HoldCase{"PressAgainWhileRepeatingRestartsTheDelay",
                               {press, idle(600), idle(0), press, idle(100)},
                               1,
                               {true, false, 400, 0}},
                      HoldCase{"ClearForgetsEverything", {press, idle(500), idle(0), clear}, 1, {false, false, 0, 0}}),
    [](const ::testing::TestParamInfo<HoldCase>& param) { return param.param.name; });

} // namespace
} // namespace Quillet
