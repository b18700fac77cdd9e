// The end-to-end fixture: kx-host with the real module in a process of its
// own, consoles (the console emulator's client) connected to it over
// loopback, and waits that keep every console's link going while they wait.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console_link.h"
#include "tests/e2e/host_process.h"

namespace Quillet::testing_support::e2e_tests {

// A console key whose tap runs one host command, and none of them repeats
// when held: the effect line each tap leads to.
struct CommandKey {
    ControlIndex control;
    const char* command;
};
inline constexpr CommandKey kCommandKeys[] = {
    {ControlIndex::Start, "host: command \"Transport\" \"Start\""},
    {ControlIndex::Stop, "host: command \"Transport\" \"Stop\""},
    {ControlIndex::Cycle, "host: command \"Transport\" \"Cycle\""},
    {ControlIndex::RecordEnableAll, "host: command \"Edit\" \"Record Enable All Tracks\""},
    {ControlIndex::ReturnToZero, "host: command \"Transport\" \"Return to Zero\""},
    {ControlIndex::LocateEnd, "host: command \"Transport\" \"Locate End\""},
};

// Which host the scenario runs on; the Wine program defines it as Wine.
#ifndef KX_E2E_WINE
#define KX_E2E_WINE 0
#endif
inline constexpr HostKind kHostKind = KX_E2E_WINE ? HostKind::Wine : HostKind::Native;

// Upper bounds (only reached when something is wrong). Wine starts slowly,
// the first time with a new prefix very slowly.
inline constexpr uint32_t kHostStartMs = KX_E2E_WINE ? 180000 : 15000;
inline constexpr uint32_t kAnswerMs = KX_E2E_WINE ? 10000 : 5000;

struct TestConsole {
    std::unique_ptr<Console::ConsoleLink> link;
    std::vector<std::string> frames;  // received, decoded
    std::vector<uint64_t> frameTimes; // the link's clock, per received frame
    std::vector<std::string> sent;    // sent, decoded
    std::vector<std::string> notes;

    // The index of the first received frame from `from` on whose line
    // contains text, or npos.
    size_t find(const std::string& text, size_t from = 0) const;
    size_t count(const std::string& text, size_t from = 0) const;
    size_t countSent(const std::string& text) const;
};

class EndToEnd : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the host (extra kx-host options in arguments) and waits for
    // "host: ready".
    void startHost(const std::vector<std::string>& arguments = {});
    // A console on the host's port, started; tweak may change its options.
    TestConsole& addConsole(const std::function<void(Console::LinkOptions&)>& tweak = {});
    // A console that is linked and has received the first full report
    // (its marker list complete).
    TestConsole& linkedConsole(const std::function<void(Console::LinkOptions&)>& tweak = {});

    // Pumps every console until done() or timeoutMs; true when done.
    bool waitFor(const std::function<bool()>& done, uint32_t timeoutMs = kAnswerMs);
    // Keeps the consoles going for that long.
    void keepGoing(uint32_t milliseconds);
    // Waits for a host line containing text from line `from` on; its index
    // or npos.
    size_t waitHostLine(const std::string& text, size_t from, uint32_t timeoutMs = kAnswerMs);
    // Waits for a received frame containing text from index `from` on.
    size_t waitFrame(TestConsole& console, const std::string& text, size_t from, uint32_t timeoutMs = kAnswerMs);
    // Sends a command to the host and waits for its answer ("ok" or
    // "error: ..."); returns the answer.
    std::string hostCommand(const std::string& command);
    // Shuts the host down with quit: its exit status, or -1 when it did not
    // end in time. Afterwards the host's output is complete.
    int32_t quitHost();

    // What the host printed and the consoles received, for failure messages.
    std::string context() const;

    uint16_t port = 0;
    HostProcess host;
    bool hostRunning = false;
    std::vector<std::unique_ptr<TestConsole>> consoles;
};

} // namespace Quillet::testing_support::e2e_tests
