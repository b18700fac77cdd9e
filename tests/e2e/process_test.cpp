// Child processes with pipes: start, talk, end, time-outs and kills.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "platform/threads.h"
#include "tests/support/wait.h"

#ifndef KX_PROCESS_CHILD
#define KX_PROCESS_CHILD ""
#endif

namespace Quillet::testing_support::e2e_tests {

using namespace Quillet::platform;

namespace {

// Upper bound for each wait that is expected to succeed. Such a wait returns as soon as its
// condition holds, so the size only matters when something has gone wrong.
constexpr uint32_t kWaitMs = 10000;

// Reads until the output holds text or ends; what was read, without the
// carriage returns of Windows line ends.
std::string readUntil(ChildProcess* child, const std::string& text) {
    std::string out;
    // Set on end of output or on a read failure, so the wait stops early when no more text can
    // come. A read that merely times out leaves it false and the child gets another try.
    bool ended = false;
    // A pipe may deliver a line in pieces, so the search covers everything gathered so far and not
    // just the latest chunk. The result can run past the text or lack it, which is why callers
    // search it again.
    testing_support::waitUntil([&] { return ended || out.find(text) != std::string::npos; }, kWaitMs,
                               [&] {
                                   char buffer[256];
                                   const int32_t n = processRead(child, buffer, 100);
                                   ended = n == 0 || n == kProcessFailed;
                                   for (int32_t i = 0; !ended && i < n; ++i) {
                                       if (buffer[i] != '\r')
                                           out += buffer[i];
                                   }
                               });
    return out;
}

TEST(Process, TalksThroughItsPipesAndEndsWithItsStatus) {
    const char* argv[] = {KX_PROCESS_CHILD, "echo", "7", nullptr};
    const char* env[] = {"KX_CHILD_VALUE=forty two", nullptr};
    ChildProcess* child = processStart(argv, env, true);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(processId(child), 0u);
    // The child prints its environment line before it reads any input. Taking it first leaves only
    // the echo to come after the write.
    EXPECT_NE(readUntil(child, "env: forty two\n").find("env: forty two\n"), std::string::npos);
    const std::string line = "hello \"world\"\n";
    ASSERT_EQ(processWrite(child, line), static_cast<int32_t>(line.size()));
    EXPECT_NE(readUntil(child, "world\"\n").find("echo: hello \"world\"\n"), std::string::npos);

    // Nothing more comes while it waits for input.
    char buffer[16];
    // The child is blocked reading its input here, so the read must report a time-out, which is
    // distinct from end of output.
    EXPECT_EQ(processRead(child, buffer, 50), kProcessTimedOut);
    int32_t status = -1;
    EXPECT_FALSE(processWait(child, 50, &status));

    // End of input: it ends, its standard error came through the same pipe.
    EXPECT_TRUE(processCloseInput(child));
    // The input end is already closed, so a second close is refused.
    EXPECT_FALSE(processCloseInput(child));
    EXPECT_NE(readUntil(child, "done").find("done"), std::string::npos);
    ASSERT_TRUE(processWait(child, kWaitMs, &status));
    EXPECT_EQ(status, 7);
    // Once a wait has collected the exit status there is nothing left to kill, but the handle
    // still has to be released.
    EXPECT_FALSE(processKill(child));
    processRelease(child);
}

TEST(Process, AChildThatHangsIsKilled) {
    const char* argv[] = {KX_PROCESS_CHILD, "hang", nullptr};
    ChildProcess* child = processStart(argv, nullptr, false);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(processWait(child, 100, nullptr));
    EXPECT_TRUE(processKill(child));
    // Starts at 0 so that the check below passes only if the wait stored a non-zero status for the
    // killed child.
    int32_t status = 0;
    ASSERT_TRUE(processWait(child, kWaitMs, &status));
    EXPECT_NE(status, 0);
    // Writing to a child that has gone fails without a signal.
    const char text[] = "late\n";
    // The length 5 covers the four letters and the newline and leaves out the terminating zero of
    // the array.
    EXPECT_EQ(processWrite(child, std::span(text, 5)), -1);
    processRelease(child);
}

TEST(Process, RefusalsAndAProgramThatDoesNotExist) {
    const char* missing[] = {"kx-no-such-program-anywhere", nullptr};
    // A missing program shows up as a null result from the start itself, not as a child that exits
    // with an error later.
    EXPECT_EQ(processStart(missing, nullptr, false), nullptr);
    const char* none[] = {nullptr};
    EXPECT_EQ(processStart(none, nullptr, false), nullptr);
    EXPECT_EQ(processStart(nullptr, nullptr, false), nullptr);
    char buffer[4];
    EXPECT_EQ(processRead(nullptr, buffer, 0), kProcessFailed);
    EXPECT_EQ(processWrite(nullptr, buffer), -1);
    EXPECT_FALSE(processWait(nullptr, 0, nullptr));
    EXPECT_FALSE(processKill(nullptr));
    EXPECT_EQ(processId(nullptr), 0u);
    // Releasing null has no result to check; the test only needs it to return.
    processRelease(nullptr);
}

} // namespace
} // namespace Quillet::testing_support::e2e_tests
