// The console's keys: the host command each runs (or not), the hook's
// result and the lamp it answers with; the held locate keys' repeat.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

// The host state a case needs before its key arrives. NoCommandService takes away the service
// through which the extension runs host commands.
enum class KeySetup { None, FastForwardOn, FastRewindOn, Recording, LockOn, NoCommandService };

// One key event and all it should cause. With press false the event is a release; result is what
// handleMessage returns; an empty commands list means that no host command may run, not that it
// goes unchecked.
struct KeyCase {
    const char* what;
    KeySetup setup;
    bool press;
    int control;
    bool result;
    std::vector<std::string> commands; // "Category/Command"
    const char* answerLamp;            // "LampOn", "LampOff" or null: no lamp for this control
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.what; }

class ConsoleKeys : public ExtensionTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    // Changes the host directly instead of sending keys, so the setup does not depend on the key
    // handling under test. It needs a started host.
    void apply(KeySetup setup) {
        switch (setup) {
        case KeySetup::None:
            break;
        case KeySetup::FastForwardOn:
            host->transport().fastForward();
            break;
        case KeySetup::FastRewindOn:
            host->transport().fastRewind();
            break;
        case KeySetup::Recording:
            host->transport().record();
            break;
        case KeySetup::LockOn:
            host->recording().setLocked(true);
            break;
        case KeySetup::NoCommandService:
            host->withholdService(ICommandService::iid);
            break;
        }
    }

    // The "command" lines the host logged, as "Category/Command".
    std::vector<std::string> commandsRun() {
        // Takes the effects out of the host's log, so a second call sees only what was logged in
        // between. Other effect lines taken along the way are dropped.
        std::vector<std::string> run;
        for (const std::string& line : takeEffects()) {
            const std::string prefix = "host: command \"";
            if (line.rfind(prefix, 0) != 0)
                continue;
            std::string rest = line.substr(prefix.size());
            const size_t split = rest.find("\" \"");
            // The separator is three characters long and the last quote is cut off. For Transport"
            // "Start" the split is at 9 and the size is 18, so the second part starts at 12 and
            // has 18 - 9 - 4 = 5 characters: Start.
            run.push_back(rest.substr(0, split) + "/" + rest.substr(split + 3, rest.size() - split - 4));
        }
        return run;
    }
};

TEST_P(ConsoleKeys, RunsItsCommandAndAnswers) {
    const KeyCase& c = GetParam();
    startHost();
    linkConsole();
    // The setup comes after linking, and its own effects and lamp messages are settled and
    // discarded before the key is sent. Otherwise starting fast forward, for example, could be
    // counted as an answer to the key.
    apply(c.setup);
    settle();
    clearReceived();
    takeEffects();

    const std::vector<uint8_t> frame = c.press ? keyPressFrame(c.control) : keyReleaseFrame(c.control);
    // The frame goes straight into the hook rather than through sendAndSettle, because the hook's
    // return value is part of what is tested.
    EXPECT_EQ(extension->handleMessage(frame.data(), static_cast<uint32_t>(frame.size())), c.result);
    // Lamps that follow host parameters are looked for only after the host has settled, so they
    // are counted along with direct key answers.
    settle();
    EXPECT_EQ(commandsRun(), c.commands);
    const size_t on = countOf("LampOn", c.control);
    const size_t off = countOf("LampOff", c.control);
    // Null demands silence: neither lamp message may arrive for this control. Fast forward pressed
    // while already on is such a case, since it runs no command and changes nothing.
    if (c.answerLamp == nullptr) {
        EXPECT_EQ(on + off, 0u) << describeReceived();
    } else {
        EXPECT_EQ(std::string(c.answerLamp) == "LampOn" ? on : off, 1u) << describeReceived();
    }
}

// Lamps of controls 0..6 and 11 follow host parameters, not the keys: the
// answer lamp column names only the key answers of 7..10 and 12.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleKeys,
    ::testing::Values(
        KeyCase{"record", KeySetup::None, true, 0, true, {"Transport/Record"}, "LampOn"},
        KeyCase{"start", KeySetup::None, true, 1, true, {"Transport/Start"}, "LampOn"},
        KeyCase{"stop while playing", KeySetup::Recording, true, 2, true, {"Transport/Stop"}, "LampOn"},
        KeyCase{"cycle", KeySetup::None, true, 3, true, {"Transport/Cycle"}, "LampOn"},
        KeyCase{"fast forward while off", KeySetup::None, true, 4, true, {"Transport/Fast Forward"}, "LampOn"},
        KeyCase{"fast forward while on", KeySetup::FastForwardOn, true, 4, true, {}, nullptr},
        KeyCase{
            "fast forward released", KeySetup::FastForwardOn, false, 4, true, {"Transport/Fast Forward"}, "LampOff"},
        KeyCase{"fast rewind while off", KeySetup::None, true, 5, true, {"Transport/Fast Rewind"}, "LampOn"},
        KeyCase{"fast rewind while on", KeySetup::FastRewindOn, true, 5, true, {}, nullptr},
        KeyCase{"fast rewind released", KeySetup::FastRewindOn, false, 5, true, {"Transport/Fast Rewind"}, "LampOff"},
        KeyCase{"record enable all", KeySetup::None, true, 6, true, {"Edit/Record Enable All Tracks"}, "LampOn"},
        KeyCase{"locate previous", KeySetup::None, true, 7, true, {"Transport/Locate Previous Marker"}, "LampOn"},
        KeyCase{"locate previous released", KeySetup::None, false, 7, true, {}, "LampOff"},
        KeyCase{"locate next", KeySetup::None, true, 8, true, {"Transport/Locate Next Marker"}, "LampOn"},
        KeyCase{"locate next released", KeySetup::None, false, 8, true, {}, "LampOff"},
        KeyCase{"return to zero", KeySetup::None, true, 9, true, {"Transport/Return to Zero"}, "LampOn"},
        KeyCase{"return to zero released", KeySetup::None, false, 9, true, {}, "LampOff"},
        KeyCase{"locate end", KeySetup::None, true, 10, true, {"Transport/Locate End"}, "LampOn"},
        KeyCase{"locate end released", KeySetup::None, false, 10, true, {}, "LampOff"},
        KeyCase{"record lock while not recording", KeySetup::None, true, 11, false, {}, nullptr},
        KeyCase{
            "record lock while recording", KeySetup::Recording, true, 11, true, {"Transport/Lock Record"}, "LampOn"},
        KeyCase{"record lock on while unlocked", KeySetup::None, true, 12, true, {"Transport/Lock Record"}, "LampOn"},
        KeyCase{"record lock on while locked", KeySetup::LockOn, true, 12, true, {}, "LampOn"},
        KeyCase{"record lock on released", KeySetup::None, false, 12, true, {}, "LampOff"},
        KeyCase{"record released: base hook", KeySetup::None, false, 0, true, {}, nullptr},
        KeyCase{"no command service: record", KeySetup::NoCommandService, true, 0, false, {}, nullptr},
        KeyCase{"no command service: fast forward", KeySetup::NoCommandService, true, 4, true, {}, nullptr},
        KeyCase{"no command service: locate previous", KeySetup::NoCommandService, true, 7, false, {}, nullptr},
        KeyCase{"no command service: return to zero", KeySetup::NoCommandService, true, 9, false, {}, nullptr},
        KeyCase{"no command service: record lock on", KeySetup::NoCommandService, true, 12, false, {}, nullptr}));

class HeldLocateKeys : public ExtensionTest {
protected:
    // Host times (relative to the press) of every locate the key ran while
    // the clock moves in 10 ms passes for the given time.
    std::vector<int64_t> locateTimes(const char* command, int64_t pressTime, int64_t forMs) {
        std::vector<int64_t> times;
        const std::string effect = commandEffect("Transport", command);
        // Counting starts from the effects already logged, so the locate made by the press itself
        // is not reported as a repeat.
        size_t seen = effectCount(effect);
        for (int64_t t = 0; t < forMs; t += 10) {
            advance(10);
            // Catches up with every new effect of this pass. Two locates in one pass would give
            // two equal times, so a doubled repeat shows in the result.
            for (size_t n = effectCount(effect); seen < n; ++seen)
                times.push_back(host->now() - pressTime);
        }
        return times;
    }
};

// The two held keys share one test; each pairs its control number with the command it must repeat.
struct Direction {
    int control;
    const char* command;
};

class HeldLocateKeyDirections : public HeldLocateKeys, public ::testing::WithParamInterface<Direction> {};

TEST_P(HeldLocateKeyDirections, LocateAtThePressThenAfterTheDelayThenEvery100msUntilRelease) {
    const Direction& d = GetParam();
    startHost();
    linkConsole();
    sendAndSettle(keyPressFrame(d.control));
    // Read after the press has settled; the repeat times below are measured from this moment.
    const int64_t pressed = host->now();
    EXPECT_EQ(effectCount(commandEffect("Transport", d.command)), 1u);
    EXPECT_EQ(countOf("LampOn", d.control), 1u);

    // The window of 1000 ms ends before a sixth repeat, which would be due at 1010.
    const std::vector<int64_t> repeats = locateTimes(d.command, pressed, 1000);
    // The delay runs out at 500 ms; the first repeat comes one idle call
    // later, then one every 100 ms.
    EXPECT_EQ(repeats, (std::vector<int64_t>{510, 610, 710, 810, 910}));

    sendAndSettle(keyReleaseFrame(d.control));
    EXPECT_EQ(countOf("LampOff", d.control), 1u);
    // 600 ms is longer than the 500 ms delay, so this catches both a repeat that carries on and a
    // hold that was started afresh by the release.
    EXPECT_TRUE(locateTimes(d.command, pressed, 600).empty());
}

INSTANTIATE_TEST_SUITE_P(Both, HeldLocateKeyDirections,
                         ::testing::Values(Direction{7, "Locate Previous Marker"}, Direction{8, "Locate Next Marker"}));

// Holding the key is tracked apart from whether its command could run. The failed press gives no
// lamp, yet the delay and the repeats go on, so locating begins once the service is back.
TEST_F(HeldLocateKeys, PressWithoutCommandServiceStillHoldsAndRepeatsInVain) {
    startHost();
    linkConsole();
    host->withholdService(ICommandService::iid);
    sendAndSettle(keyPressFrame(7));
    EXPECT_TRUE(extension->locatePrevious().held);
    EXPECT_EQ(countOf("LampOn", 7), 0u);
    // Goes just past the 500 ms delay, far enough for the key to change from waiting to repeating
    // while the service is still withheld.
    advance(520);
    EXPECT_TRUE(extension->locatePrevious().repeating);
    host->offerService(ICommandService::iid);
    advance(100);
    // The count covers the whole test, so exactly one also proves that neither the press nor the
    // earlier repeats reached the host.
    EXPECT_EQ(effectCount(commandEffect("Transport", "Locate Previous Marker")), 1u);
}

TEST_F(HeldLocateKeys, ReleaseWithoutPressSendsLampOffAndClearsTheHold) {
    startHost();
    linkConsole();
    sendAndSettle(keyReleaseFrame(8));
    EXPECT_EQ(countOf("LampOff", 8), 1u);
    EXPECT_FALSE(extension->locateNext().held);
    EXPECT_FALSE(extension->locateNext().repeating);
    // A release leaves the timing as the next press needs it: the full 500 ms delay ahead and no
    // repeat time running.
    EXPECT_EQ(extension->locateNext().delay, 500);
    EXPECT_EQ(extension->locateNext().repeat, 0);
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
