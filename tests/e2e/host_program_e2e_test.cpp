// kx-host as its user meets it, with the real module: a console port of the
// system's choosing is printed once the listener is open and serves a
// console, and --log-times stamps every effect line without changing it.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/e2e/e2e_fixture.h"

namespace Quillet::testing_support::e2e_tests {
namespace {

class HostProgramEndToEnd : public EndToEnd {};

TEST_F(HostProgramEndToEnd, ThePortTheSystemChoseIsPrintedOnceTheListenerIsOpenAndServes) {
    std::string error;
    ASSERT_TRUE(host.start(kHostKind, 0, {}, &error)) << error;
    hostRunning = true;
    ASSERT_NE(waitHostLine("host: ready", 0, kHostStartMs), std::string::npos) << context();
    const std::string listening = "host: console port ";
    const size_t at = waitHostLine(listening, 0);
    ASSERT_NE(at, std::string::npos) << context();
    const std::string line = host.line(at);
    const unsigned long chosen = std::stoul(line.substr(line.find(listening) + listening.size()));
    ASSERT_GT(chosen, 0u) << line;
    ASSERT_LE(chosen, 65535u) << line;
    port = static_cast<uint16_t>(chosen);

    TestConsole& console = linkedConsole();
    const size_t mark = host.lineCount();
    ASSERT_TRUE(console.link->tapKey(ControlIndex::Start, 20));
    EXPECT_NE(waitHostLine("host: command \"Transport\" \"Start\"", mark), std::string::npos) << context();
    EXPECT_EQ(host.count(listening), 1u) << context();
}

TEST_F(HostProgramEndToEnd, LogTimesStampsEveryEffectLineAsTheConsolesTraceDoes) {
    ASSERT_NO_FATAL_FAILURE(startHost({"--log-times"}));
    TestConsole& console = linkedConsole();
    const size_t mark = host.lineCount();
    ASSERT_TRUE(console.link->tapKey(ControlIndex::Start, 20));
    ASSERT_TRUE(console.link->setTrack(0, "Stamped", 1));
    ASSERT_NE(waitHostLine("host: commit", mark), std::string::npos) << context();
    EXPECT_EQ(quitHost(), 0) << context();

    const std::regex stamped(R"( *[0-9]+\.[0-9]{3} host: .+)");
    size_t effects = 0;
    for (size_t i = 0; i < host.lineCount(); ++i) {
        const std::string line = host.line(i);
        if (line.find("host: ") == std::string::npos)
            continue;
        ++effects;
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    }
    EXPECT_GE(effects, 5u) << context(); // ready, command, rename, commit, shut down
    EXPECT_NE(host.find(" host: command \"Transport\" \"Start\""), std::string::npos) << context();
    EXPECT_NE(host.find(" host: shut down"), std::string::npos) << context();
}

} // namespace
} // namespace Quillet::testing_support::e2e_tests
