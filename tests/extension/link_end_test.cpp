// What a console held when its link ended: a held locate key stops
// repeating and a fast forward or rewind ends, whether the console closed,
// reset the connection, fell silent until the watchdog dropped it, or a new
// console linked.
#include <gtest/gtest.h>

#include <string>

#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

enum class LinkEnd { Close, Reset, Watchdog, NewLink };

struct HeldCase {
    const char* what;
    int control;         // the key the console pressed and never released
    const char* command; // the "Transport" command of that key
    bool wind;           // its release runs the command once more
    LinkEnd end;
};

std::ostream& operator<<(std::ostream& out, const HeldCase& c) { return out << c.what; }

constexpr const char* kReleasedLine = "KX_Qel: the console's link ended; released the keys it held\n";

class HeldKeys : public ExtensionTest, public ::testing::WithParamInterface<HeldCase> {
protected:
    void endLink(LinkEnd end) {
        switch (end) {
        case LinkEnd::Close:
        case LinkEnd::Reset:
            if (end == LinkEnd::Reset)
                console.reset();
            else
                console.close();
            ASSERT_TRUE(testing_support::pumpUntil(
                pump, [] { return VComPlus_Qel::instance->serverSocket()->getConnection(1) == nullptr; }));
            break;
        case LinkEnd::Watchdog:
            advance(KX_Qel::kWatchdogMs);
            ASSERT_FALSE(extension->watchdog().connected);
            break;
        case LinkEnd::NewLink:
            // The service tells of the next console's connection.
            extension->onConnected(0, 1);
            break;
        }
    }
};

TEST_P(HeldKeys, AreReleasedWhenTheLinkEnds) {
    const HeldCase& c = GetParam();
    startHost();
    linkConsole();
    const std::string effect = commandEffect("Transport", c.command);
    sendAndSettle(keyPressFrame(c.control));
    ASSERT_EQ(effectCount(effect), 1u) << c.what;
    if (!c.wind) {
        advance(1000); // repeating
        ASSERT_GT(effectCount(effect), 2u) << c.what;
    }

    ::testing::internal::CaptureStdout();
    endLink(c.end);
    const size_t atEnd = effectCount(effect);
    advance(2000);
    const std::string printed = ::testing::internal::GetCapturedStdout();

    if (c.wind) {
        // The release's command, once: the wind ended.
        EXPECT_EQ(effectCount(effect), 2u) << c.what;
        EXPECT_EQ(host->transport().speed(), 0.0) << c.what;
    } else {
        EXPECT_EQ(effectCount(effect), atEnd) << c.what << ": the repeats went on";
    }
    EXPECT_FALSE(extension->locatePrevious().held);
    EXPECT_FALSE(extension->locateNext().held);
    size_t said = 0;
    for (size_t at = printed.find(kReleasedLine); at != std::string::npos; at = printed.find(kReleasedLine, at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << c.what << ": " << printed;

    // The next console starts with nothing held, and nothing is said again.
    ::testing::internal::CaptureStdout();
    if (c.end != LinkEnd::NewLink) {
        console.close();
        linkConsole();
    }
    const size_t linked = effectCount(effect);
    advance(1000);
    const std::string again = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(effectCount(effect), linked) << c.what;
    EXPECT_EQ(again.find(kReleasedLine), std::string::npos) << again;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HeldKeys,
    ::testing::Values(HeldCase{"next marker, closed", 8, "Locate Next Marker", false, LinkEnd::Close},
                      HeldCase{"previous marker, reset", 7, "Locate Previous Marker", false, LinkEnd::Reset},
                      HeldCase{"next marker, watchdog", 8, "Locate Next Marker", false, LinkEnd::Watchdog},
                      HeldCase{"previous marker, new link", 7, "Locate Previous Marker", false, LinkEnd::NewLink},
                      HeldCase{"fast forward, reset", 4, "Fast Forward", true, LinkEnd::Reset},
                      HeldCase{"rewind, closed", 5, "Fast Rewind", true, LinkEnd::Close},
                      HeldCase{"fast forward, watchdog", 4, "Fast Forward", true, LinkEnd::Watchdog},
                      HeldCase{"rewind, new link", 5, "Fast Rewind", true, LinkEnd::NewLink}));

TEST_F(HeldKeys, AWindTheConsoleReleasedIsNotEndedAgain) {
    startHost();
    linkConsole();
    const std::string effect = commandEffect("Transport", "Fast Forward");
    sendAndSettle(keyPressFrame(4));
    sendAndSettle(keyReleaseFrame(4));
    ASSERT_EQ(effectCount(effect), 2u);
    // Fast forward started at the host itself is the host's.
    ASSERT_TRUE(host->runCommand("Transport", "Fast Forward"));
    console.close();
    ASSERT_TRUE(testing_support::pumpUntil(
        pump, [] { return VComPlus_Qel::instance->serverSocket()->getConnection(1) == nullptr; }));
    advance(200);
    EXPECT_EQ(effectCount(effect), 2u);
    EXPECT_NE(host->transport().speed(), 0.0);
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
