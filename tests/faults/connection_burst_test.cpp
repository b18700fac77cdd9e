// Connections beyond the one console: bursts of 50 at once, and a port that
// someone else holds when the host starts.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/sockets.h"
#include "platform/threads.h"

#include "tests/faults/fault_fixture.h"
#include "tests/support/loopback_client.h"

namespace Quillet::testing_support::faults_tests {
namespace {

constexpr size_t npos = std::string::npos;
constexpr size_t kBurstConnections = 50;
constexpr int kBursts = 3;
// The module listens with the smallest backlog, so most of a burst waits
// in the system's connection retries; what has not got through by then
// counts as refused.
constexpr uint32_t kBurstMs = 3000;
// How long the host may take to close what it refused and forgot.
constexpr uint32_t kDescriptorsSettleMs = 5000;

// One connection of a burst: connected without waiting, all at once.
struct BurstConnection {
    platform::SocketHandle socket = platform::kInvalidSocket;
    bool helloSent = false;
    bool served = false; // its hello was answered
    bool closed = false; // closed by the module, or its connect failed
    Bytes received;
};

struct BurstOutcome {
    size_t served = 0;
    size_t closed = 0;
    size_t waiting = 0; // not yet through the connection retries
};

// Opens the connections, says hello on each as soon as it is connected and
// watches for kBurstMs; then closes them all.
BurstOutcome runBurst(uint16_t port) {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::vector<BurstConnection> burst(kBurstConnections);
    for (BurstConnection& c : burst) {
        c.socket = platform::sockCreateStreamV4();
        if (c.socket == platform::kInvalidSocket || platform::sockSetNonBlocking(c.socket, true) != 0) {
            c.closed = true;
            continue;
        }
        if (platform::sockConnectV4(c.socket, loopback, port) != 0) {
            const int32_t error = platform::sockLastError();
            c.closed = error != platform::kWSAEWOULDBLOCK && error != platform::kWSAEINPROGRESS;
        }
    }
    const Bytes hello = helloFrame();
    const Bytes reply = helloReplyFrame();
    const uint64_t deadline = platform::monotonicMs() + kBurstMs;
    std::vector<platform::SocketPollEntry> entries(burst.size());
    for (;;) {
        size_t open = 0;
        for (size_t i = 0; i < burst.size(); ++i) {
            const BurstConnection& c = burst[i];
            entries[i] = platform::SocketPollEntry{};
            if (c.closed || c.served)
                continue;
            ++open;
            entries[i].socket = c.socket;
            entries[i].wantRead = c.helloSent;
            entries[i].wantWrite = !c.helloSent;
            entries[i].wantExcept = true;
        }
        if (open == 0 || platform::monotonicMs() >= deadline)
            break;
        if (platform::sockPoll(entries, 20000) < 0)
            break;
        for (size_t i = 0; i < burst.size(); ++i) {
            BurstConnection& c = burst[i];
            const platform::SocketPollEntry& e = entries[i];
            if (e.exceptional) {
                c.closed = true;
            } else if (e.writable && !c.helloSent) {
                c.helloSent = platform::sockSend(c.socket, hello) == static_cast<int32_t>(hello.size());
                c.closed = !c.helloSent;
            } else if (e.readable) {
                uint8_t chunk[4096];
                const int32_t got = platform::sockRecv(c.socket, chunk);
                if (got > 0) {
                    c.received.insert(c.received.end(), chunk, chunk + got);
                    c.served = findBytes(c.received, reply) != std::string::npos;
                } else if (got == 0 || platform::sockLastError() != platform::kWSAEWOULDBLOCK) {
                    c.closed = true;
                }
            }
        }
    }
    BurstOutcome outcome;
    for (BurstConnection& c : burst) {
        outcome.served += c.served ? 1 : 0;
        outcome.closed += c.closed ? 1 : 0;
        outcome.waiting += !c.served && !c.closed ? 1 : 0;
        if (c.socket != platform::kInvalidSocket)
            platform::sockClose(c.socket);
    }
    return outcome;
}

TEST_F(FaultSuite, BurstsOfFiftyConnectionsServeOneAndLeaveNothingOpen) {
    ASSERT_NO_FATAL_FAILURE(startListeningHost());
    const uint32_t descriptors = hostFigures().descriptors;
    for (int round = 1; round <= kBursts; ++round) {
        SCOPED_TRACE("burst " + std::to_string(round));
        const size_t mark = host.lineCount();
        const BurstOutcome outcome = runBurst(port);
        std::printf("burst %d: %zu served, %zu closed by the module, %zu not let in\n", round, outcome.served,
                    outcome.closed, outcome.waiting);
        EXPECT_EQ(outcome.served, 1u) << context();
        EXPECT_GT(outcome.closed, 0u) << context();
        EXPECT_EQ(effectLines(mark), 0u) << context();

        ASSERT_TRUE(waitConsoleGone(mark)) << context();
        uint32_t now = hostFigures().descriptors;
        waitFor([&] { return (now = hostFigures().descriptors) == descriptors; }, kDescriptorsSettleMs);
        EXPECT_EQ(now, descriptors) << "the host's open descriptors after burst " << round;
        expectServedAgain("a burst of " + std::to_string(kBurstConnections) + " connections");
    }
    EXPECT_EQ(hostFigures().descriptors, descriptors);
}

TEST_F(FaultSuite, APortTakenBeforeTheHostStartsIsReportedOnceAndServedWhenFreed) {
    testing_support::PortBlocker blocker;
    ASSERT_GT(blocker.port(), 0);
    port = static_cast<uint16_t>(blocker.port());
    std::string error;
    ASSERT_TRUE(host.start(kHostKind, port, {}, &error)) << error;
    hostRunning = true;
    ASSERT_NE(waitHostLine("host: ready", 0, kHostStartMs), npos) << context();

    // The service tries about once a second and reports the first failure
    // only.
    const std::string report = "cannot listen on port " + std::to_string(port);
    ASSERT_NE(waitHostLine(report, 0), npos) << context();
    keepGoing(2500);
    EXPECT_EQ(host.count(report), 1u) << context();
    EXPECT_EQ(host.find("listening on port"), npos) << context();

    blocker.release();
    EXPECT_NE(waitHostLine("listening on port " + std::to_string(port), 0), npos) << context();
    EXPECT_EQ(host.count(report), 1u) << context();
    expectServedAgain("the port freed");
}

} // namespace
} // namespace Quillet::testing_support::faults_tests
