// The extension and the service under a host that behaves as real hosts
// may: it runs its idle loop again from inside a command, releases the
// components without terminate and in either order, and a console goes
// while it owes the confirmation of a marker page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/extension/extension_fixture.h"

namespace Quillet::testing_support::extension_tests {
namespace {

class StrictHost : public ExtensionTest {
protected:
    // What a console saw while a host command held a modal dialog open.
    struct Dialog {
        size_t replies = 0;            // hellos answered within 2 s
        std::vector<int32_t> watchdog; // the watchdog after each hello
    };

    // A dialog that stays for steps x 2 s of host time while the host runs
    // its idle loop; the console says hello every 2 s.
    void holdDialog(int steps, Dialog* dialog) {
        for (int step = 0; step < steps; ++step) {
            const size_t replies = countOf("HelloReply");
            send(helloFrame());
            if (waitFor([&] { return countOf("HelloReply") > replies; }, 2000))
                ++dialog->replies;
            advance(2000);
            dialog->watchdog.push_back(extension->watchdog().watchdogTime);
        }
    }
};

TEST_F(StrictHost, NestedIdleInsideCommandsRunsEveryKeyOnceInOrder) {
    HostOptions options = defaultOptions();
    options.nestedIdleDepth = 3;
    startHost(options);
    linkConsole();
    takeEffects();

    // Keys one after the other, each in its own send, so that later ones
    // arrive while the host runs its idle loop inside an earlier command.
    struct Key {
        int control;
        const char* category;
        const char* command;
    };
    const Key keys[] = {{1, "Transport", "Start"},       {2, "Transport", "Stop"},
                        {3, "Transport", "Cycle"},       {9, "Transport", "Return to Zero"},
                        {10, "Transport", "Locate End"}, {6, "Edit", "Record Enable All Tracks"}};
    std::vector<std::string> expected;
    for (int round = 0; round < 4; ++round) {
        for (const Key& key : keys) {
            send(keyPressFrame(key.control));
            pump();
            expected.push_back("host: " + commandEffect(key.category, key.command));
        }
    }
    settle();
    std::vector<std::string> commands;
    for (const std::string& line : takeEffects())
        if (line.rfind("host: command ", 0) == 0)
            commands.push_back(line);
    EXPECT_EQ(commands, expected);
    EXPECT_GT(host->nestedIdlePasses(), 0u);

    // The link still answers.
    clearReceived();
    settle();
    EXPECT_TRUE(extension->watchdog().connected);
}

TEST_F(StrictHost, AHeldLocateKeyRepeatsOnItsScheduleWhenItsCommandRunsTheIdleLoopAgain) {
    HostOptions options = defaultOptions();
    options.nestedIdleDepth = 2;
    startHost(options);
    linkConsole();
    sendAndSettle(keyPressFrame(7));
    const int64_t pressed = host->now();
    const std::string effect = commandEffect("Transport", "Locate Previous Marker");
    ASSERT_EQ(effectCount(effect), 1u);
    std::vector<int64_t> repeats;
    for (size_t seen = 1; host->now() - pressed < 1000;) {
        advance(10);
        for (size_t n = effectCount(effect); seen < n; ++seen)
            repeats.push_back(host->now() - pressed);
    }
    // As without nesting: one repeat each 100 ms once the delay ran out.
    EXPECT_EQ(repeats, (std::vector<int64_t>{510, 610, 710, 810, 910}));
    EXPECT_GT(host->nestedIdlePasses(), 0u);
    sendAndSettle(keyReleaseFrame(7));
}

TEST_F(StrictHost, HellosDuringALongDialogInsideAKeysCommandKeepTheLink) {
    startHost();
    linkConsole();
    // The start command opens a dialog that stays for 12 s of host time:
    // the host runs its idle loop meanwhile, and the console goes on saying
    // hello every 2 s.
    const std::string start = "host: " + commandEffect("Transport", "Start");
    bool inDialog = false;
    Dialog dialog;
    host->effects().setSink([&](const std::string& line) {
        if (line != start || inDialog)
            return;
        inDialog = true;
        holdDialog(6, &dialog);
        inDialog = false;
    });
    send(keyPressFrame(1));
    ASSERT_TRUE(waitFor([&] { return effectCount(commandEffect("Transport", "Start")) > 0 && !inDialog; }));
    host->effects().setSink({});

    EXPECT_EQ(dialog.replies, 6u) << describeReceived();
    EXPECT_EQ(dialog.watchdog, std::vector<int32_t>(6, 8000)) << "each hello restarts the watchdog";
    EXPECT_TRUE(extension->watchdog().connected);
    EXPECT_NE(VComPlus_Qel::instance->serverSocket()->getConnection(1), nullptr) << "the link was closed";
    EXPECT_EQ(effectCount(commandEffect("Transport", "Start")), 1u);
}

TEST_F(StrictHost, HellosDuringADialogInsideAHeldLocateKeysRepeatAreAnswered) {
    startHost();
    linkConsole();
    // The first repeat of the held key (its second locate) opens a dialog
    // that stays for 6 s of host time; the console goes on saying hello.
    const std::string locate = "host: " + commandEffect("Transport", "Locate Previous Marker");
    size_t locates = 0;
    bool inDialog = false;
    bool dialogDone = false;
    Dialog dialog;
    host->effects().setSink([&](const std::string& line) {
        if (line != locate || inDialog || ++locates != 2)
            return;
        inDialog = true;
        holdDialog(3, &dialog);
        inDialog = false;
        dialogDone = true;
    });
    sendAndSettle(keyPressFrame(7));
    for (int n = 0; n < 100 && !dialogDone; ++n)
        advance(10);
    host->effects().setSink({});
    sendAndSettle(keyReleaseFrame(7));

    ASSERT_TRUE(dialogDone);
    EXPECT_EQ(dialog.replies, 3u) << describeReceived();
    EXPECT_EQ(dialog.watchdog, std::vector<int32_t>(3, 8000)) << "each hello restarts the watchdog";
    EXPECT_TRUE(extension->watchdog().connected);
}

struct ReleaseCase {
    const char* what;
    bool inLoadOrder; // the extension (loaded first) goes first
};

class ReleaseWithoutTerminate : public ExtensionTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseWithoutTerminate, LeavesNothingAttachedOrUnreleased) {
    HostOptions options = defaultOptions();
    options.skipTerminate = true;
    options.releaseInLoadOrder = GetParam().inLoadOrder;
    startHost(options);
    linkConsole();
    send(keyPressFrame(1));
    settle();
    shutDownHost();
    EXPECT_TRUE(host->leftovers().empty()) << GetParam().what << ": " << host->leftovers().front();
    EXPECT_EQ(VComPlus_Qel::instance, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Orders, ReleaseWithoutTerminate,
                         ::testing::Values(ReleaseCase{"service first", false}, ReleaseCase{"extension first", true}));

TEST_F(StrictHost, ANewConsoleOwesNoConfirmationOfTheLastOnesMarkerPage) {
    startHost();
    linkConsole(); // its marker page is out and never confirmed
    ASSERT_TRUE(extension->markerState().markerAwaitingAck);
    console.close();
    ASSERT_TRUE(testing_support::pumpUntil(
        pump, [] { return VComPlus_Qel::instance->serverSocket()->getConnection(1) == nullptr; }));

    // The host clock stands still: the page of the new console's full
    // report must not wait for the last console's confirmation time.
    ASSERT_TRUE(console.connect(port));
    console.clearReceived();
    clearReceived();
    send(helloFrame());
    EXPECT_TRUE(waitFor([&] { return countOf("MarkerListWide") > 0; }, 2000)) << describeReceived();
    EXPECT_EQ(countOf("MarkerListStart"), 1u);
}

} // namespace
} // namespace Quillet::testing_support::extension_tests
