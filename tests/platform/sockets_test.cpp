// Stream sockets over 127.0.0.1 with ephemeral ports: the calls, readiness
// and the WinSock numbers that failures report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sockets.h"
#include "platform/threads.h"
#include "tests/platform/wine.h"

namespace Quillet::testing_support::platform_tests {

using namespace Quillet::platform;

namespace {

// Drives the socket calls through connected pairs made on one thread: boundSocket gives a listener
// and its port, connectedClient connects to it, and acceptOne waits for the server's end and takes
// it. The fixture takes one startup for each test and keeps the open sockets in open_, which
// TearDown closes before its cleanup. Readiness waits go through sockPoll with a long limit, so an
// event that never comes fails the test instead of hanging it.
constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
constexpr uint32_t kLongWaitUs = 5000000; // a readiness that should come much sooner

// The bytes of a text, as the socket calls take them.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class PlatformSockets : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketsStartup(), 0); }

    void TearDown() override {
        // Runs also when an ASSERT has left the test early, so the tests need no closing code of
        // their own. The sockets go first, while the startup still holds.
        for (SocketHandle s : open_) {
            sockClose(s);
        }
        EXPECT_EQ(socketsCleanup(), 0);
    }

    // Hands the socket through unchanged so that calls can be nested. An invalid one is not
    // recorded, as TearDown would otherwise try to close it.
    SocketHandle track(SocketHandle s) {
        if (s != kInvalidSocket) {
            open_.push_back(s);
        }
        return s;
    }

    // For a test that needs the close to happen midway. The handle leaves open_ first; otherwise
    // TearDown would close it a second time, when its value may already belong to another socket.
    void closeTracked(SocketHandle s) {
        open_.erase(std::remove(open_.begin(), open_.end(), s), open_.end());
        EXPECT_EQ(sockClose(s), 0);
    }

    // A loopback socket bound to an ephemeral port, listening unless told not to.
    SocketHandle boundSocket(uint16_t* port, bool listening = true) {
        const SocketHandle s = track(sockCreateStreamV4());
        EXPECT_NE(s, kInvalidSocket);
        EXPECT_EQ(sockSetListenerAddressOption(s), 0);
        // Port 0 lets the system choose a free port, which sockLocalPort then reads back, so test
        // runs side by side do not collide.
        EXPECT_EQ(sockBindV4(s, kLoopback, 0), 0);
        if (listening) {
            EXPECT_EQ(sockListen(s, 4), 0);
        }
        const int32_t local = sockLocalPort(s);
        EXPECT_GT(local, 0);
        *port = static_cast<uint16_t>(local);
        return s;
    }

    // The connect is a blocking one. It completes from the listener's backlog, so a test can
    // connect first and accept afterwards on the same thread.
    SocketHandle connectedClient(uint16_t port) {
        const SocketHandle s = track(sockCreateStreamV4());
        EXPECT_NE(s, kInvalidSocket);
        EXPECT_EQ(sockConnectV4(s, kLoopback, port), 0) << "error " << sockLastError();
        return s;
    }

    // True only when the one entry is ready for reading or writing. A time out (0), a failed poll
    // (negative) and an entry that is merely failed or exceptional all give false.
    static bool waitFor(SocketHandle s, bool read, bool write, uint32_t timeoutUs = kLongWaitUs) {
        SocketPollEntry entry;
        entry.socket = s;
        entry.wantRead = read;
        entry.wantWrite = write;
        return sockPoll({&entry, 1}, timeoutUs) == 1 && (entry.readable || entry.writable);
    }

    // Waiting first lets the same call serve a non-blocking listener, where an accept made too
    // early would fail with kWSAEWOULDBLOCK.
    SocketHandle acceptOne(SocketHandle listener, SocketPeer* peer = nullptr) {
        EXPECT_TRUE(waitFor(listener, true, false)) << "no connection to accept";
        return track(sockAccept(listener, peer));
    }

    // One recv after waiting for readability; the bytes, or the failure's
    // WinSock number in *error.
    static std::string receive(SocketHandle s, int32_t* error = nullptr) {
        uint8_t buffer[256];
        if (!waitFor(s, true, false)) {
            ADD_FAILURE() << "nothing to receive";
            return {};
        }
        const int32_t got = sockRecv(s, buffer);
        if (error != nullptr) {
            *error = got < 0 ? sockLastError() : 0;
        }
        // An orderly close (0) and an error (negative) both come back as an empty string; a caller
        // that has to tell them apart passes error, which is 0 for the close.
        return got > 0 ? std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got)) : std::string();
    }

    std::vector<SocketHandle> open_;
};

TEST_F(PlatformSockets, ConnectAcceptSendReceive) {
    uint16_t port = 0;
    const SocketHandle listener = boundSocket(&port);
    const SocketHandle client = connectedClient(port);
    SocketPeer peer;
    const SocketHandle server = acceptOne(listener, &peer);
    ASSERT_NE(server, kInvalidSocket);
    EXPECT_EQ(peer.family, 4);
    EXPECT_EQ(std::memcmp(peer.address, kLoopback, 4), 0);
    // The client never chose a port: the system gave it one at the connect, and the accepting side
    // must see the same number.
    EXPECT_EQ(peer.port, sockLocalPort(client));
    EXPECT_EQ(sockSetNoDelay(server, true), 0);
    EXPECT_EQ(sockSetSendBufferSize(server, 65536), 0);
    EXPECT_EQ(sockSetReceiveBufferSize(server, 65536), 0);

    EXPECT_EQ(sockSend(client, bytesOf("hello")), 5);
    EXPECT_EQ(receive(server), "hello");
    // Bytes of 0x80 and above must arrive unchanged; receive compares them as a std::string by
    // length, not as text.
    EXPECT_EQ(sockSend(server, bytesOf("\xF0\x7D\xF7")), 3);
    EXPECT_EQ(receive(client), "\xF0\x7D\xF7");
    // Sending nothing is a success of 0 bytes, not an error.
    EXPECT_EQ(sockSend(server, bytesOf("")), 0);
}

TEST_F(PlatformSockets, NonBlockingCallsWouldBlock) {
    uint16_t port = 0;
    const SocketHandle listener = boundSocket(&port);
    ASSERT_EQ(sockSetNonBlocking(listener, true), 0);
    EXPECT_EQ(sockAccept(listener, nullptr), kInvalidSocket);
    EXPECT_EQ(sockLastError(), kWSAEWOULDBLOCK);

    const SocketHandle client = connectedClient(port);
    const SocketHandle server = acceptOne(listener);
    ASSERT_NE(server, kInvalidSocket);
    // Accepted from a non-blocking listener, the socket is non-blocking too.
    uint8_t buffer[16];
    EXPECT_EQ(sockRecv(server, buffer), kSocketError);
    EXPECT_EQ(sockLastError(), kWSAEWOULDBLOCK);
    // The client was connected in blocking mode. Without this switch the next recv would wait for
    // data that nobody sends.
    ASSERT_EQ(sockSetNonBlocking(client, true), 0);
    EXPECT_EQ(sockRecv(client, buffer), kSocketError);
    EXPECT_EQ(sockLastError(), kWSAEWOULDBLOCK);
}

TEST_F(PlatformSockets, PeerCloseReadsAsZero) {
    uint16_t port = 0;
    const SocketHandle listener = boundSocket(&port);
    const SocketHandle client = connectedClient(port);
    const SocketHandle server = acceptOne(listener);
    ASSERT_NE(server, kInvalidSocket);
    EXPECT_EQ(sockSend(client, bytesOf("x")), 1);
    EXPECT_EQ(sockShutdownSend(client), 0);
    EXPECT_EQ(receive(server), "x");
    // The end of the stream counts as readable. The shutdown is queued behind the "x", so the
    // first recv gives the byte and the next one gives 0.
    ASSERT_TRUE(waitFor(server, true, false));
    uint8_t buffer[8];
    EXPECT_EQ(sockRecv(server, buffer), 0);
    // The other direction still works after a shutdown of one side.
    EXPECT_EQ(sockSend(server, bytesOf("y")), 1);
    EXPECT_EQ(receive(client), "y");
}

TEST_F(PlatformSockets, PollReportsReadiness) {
    uint16_t port = 0;
    const SocketHandle listener = boundSocket(&port);
    SocketPollEntry entries[3];
    entries[0].socket = listener;
    entries[0].wantRead = true;
    EXPECT_EQ(sockPoll(std::span(entries, 1), 0), 0) << "no connection is pending yet";
    EXPECT_FALSE(entries[0].readable);

    const SocketHandle client = connectedClient(port);
    ASSERT_EQ(sockPoll(std::span(entries, 1), kLongWaitUs), 1);
    EXPECT_TRUE(entries[0].readable);
    const SocketHandle server = track(sockAccept(listener, nullptr));
    ASSERT_NE(server, kInvalidSocket);

    // A fresh entry drops the flags left from polling the listener, so what is checked below comes
    // from the next poll.
    entries[0] = SocketPollEntry{};
    entries[0].socket = server;
    entries[0].wantRead = true;
    entries[0].wantWrite = true;
    entries[1].socket = kInvalidSocket; // skipped
    entries[1].wantRead = true;
    entries[2].socket = client; // wants nothing: skipped
    // The result counts ready entries, not flags or entries passed in: of the three only the
    // server counts. Its send buffer has room and nothing has arrived, so it is writable but not
    // readable.
    EXPECT_EQ(sockPoll(std::span(entries, 3), kLongWaitUs), 1);
    EXPECT_FALSE(entries[0].readable);
    EXPECT_TRUE(entries[0].writable);
    EXPECT_FALSE(entries[1].readable || entries[2].readable || entries[2].writable);

    EXPECT_EQ(sockSend(client, bytesOf("data")), 4);
    // While writing is still asked for, the poll could return at once, before the four bytes have
    // arrived. With reading alone it has to wait for them.
    entries[0].wantWrite = false;
    ASSERT_EQ(sockPoll(std::span(entries, 1), kLongWaitUs), 1);
    EXPECT_TRUE(entries[0].readable);
}

TEST_F(PlatformSockets, PollWithNothingToWaitForSleepsOutTheTimeOut) {
    SocketPollEntry entry;
    entry.socket = kInvalidSocket;
    entry.wantRead = true;
    const uint64_t start = monotonicMs();
    // 40000 microseconds are 40 ms. The check below accepts 24 ms and more, leaving 16 ms for a
    // clock that moves in coarse steps, and the upper bound of 2 s allows for a busy machine.
    EXPECT_EQ(sockPoll({&entry, 1}, 40000), 0);
    EXPECT_EQ(sockPoll({}, 0), 0);
    const uint64_t slept = monotonicMs() - start;
    EXPECT_GE(slept, 40u - 16u);
    EXPECT_LT(slept, 2000u);
}

TEST_F(PlatformSockets, ConnectToAClosedPortIsRefused) {
    uint16_t port = 0;
    boundSocket(&port, false); // holds the port, but nobody listens on it
    const SocketHandle client = track(sockCreateStreamV4());
    EXPECT_EQ(sockConnectV4(client, kLoopback, port), kSocketError);
    EXPECT_EQ(sockLastError(), kWSAECONNREFUSED);
}

TEST_F(PlatformSockets, NonBlockingConnectCompletesLater) {
    uint16_t port = 0;
    const SocketHandle listener = boundSocket(&port);
    const SocketHandle client = track(sockCreateStreamV4());
    ASSERT_EQ(sockSetNonBlocking(client, true), 0);
    const int32_t result = sockConnectV4(client, kLoopback, port);
    // A loopback connect may finish at once with 0. Otherwise it has to report that it is under
    // way, and becoming writable then marks its completion.
    if (result != 0) {
        EXPECT_EQ(sockLastError(), kWSAEWOULDBLOCK);
    }
    EXPECT_TRUE(waitFor(client, false, true)) << "the connect did not complete";
    EXPECT_NE(acceptOne(listener), kInvalidSocket);
}

TEST_F(PlatformSockets, FailedNonBlockingConnectIsExceptional) {
    uint16_t port = 0;
    boundSocket(&port, false);
    const SocketHandle client = track(sockCreateStreamV4());
    ASSERT_EQ(sockSetNonBlocking(client, true), 0);
    const int32_t result = sockConnectV4(client, kLoopback, port);
    if (result != 0 && sockLastError() == kWSAECONNREFUSED) {
        return; // refused at once, before any wait
    }
    ASSERT_EQ(result, kSocketError);
    EXPECT_EQ(sockLastError(), kWSAEWOULDBLOCK);
    SocketPollEntry entry;
    entry.socket = client;
    entry.wantWrite = true;
    // Asks for both outcomes, because the test must show that a failed connect is reported as
    // exceptional and not as writable, the sign of success.
    entry.wantExcept = true;
    // Windows retries a refused connect for about two seconds.
    ASSERT_EQ(sockPoll({&entry, 1}, 10 * kLongWaitUs / 5), 1);
    EXPECT_TRUE(entry.exceptional);
    EXPECT_FALSE(entry.writable);
}

TEST_F(PlatformSockets, BindToAPortInUse) {
    uint16_t port = 0;
    boundSocket(&port);
    const SocketHandle second = track(sockCreateStreamV4());
    // The second socket gets the same option as the listener, which shows that the option does not
    // let two sockets share a port in use.
    ASSERT_EQ(sockSetListenerAddressOption(second), 0);
    EXPECT_EQ(sockBindV4(second, kLoopback, port), kSocketError);
    EXPECT_EQ(sockLastError(), kWSAEADDRINUSE);
}

TEST_F(PlatformSockets, ResetByThePeer) {
    uint16_t port = 0;
    const SocketHandle listener = boundSocket(&port);
    const SocketHandle client = connectedClient(port);
    const SocketHandle server = acceptOne(listener);
    ASSERT_NE(server, kInvalidSocket);
    // Has to be set before the close: it turns the close into a reset, where the peer would
    // otherwise see an orderly end.
    ASSERT_EQ(sockSetLingerReset(client), 0);
    closeTracked(client);
    int32_t error = 0;
    // Only the error matters here, as the returned text is empty for a reset and for a close
    // alike.
    receive(server, &error);
    // Wine 8 reports the reset to the first recv as an orderly close (0).
    if (!runningUnderWine()) {
        EXPECT_EQ(error, kWSAECONNRESET);
    }
    // Sending to the reset connection fails (and raises no signal).
    int32_t sent = 0;
    // Early sends may still be accepted locally before the failure shows, so it tries up to 50
    // times and stops at the first negative result.
    for (int i = 0; i < 50 && sent >= 0; ++i) {
        sent = sockSend(server, bytesOf("late"));
    }
    EXPECT_EQ(sent, kSocketError);
    EXPECT_EQ(sockLastError(), kWSAECONNRESET);
}

// A socket polled for writing only: urgent data from the peer is neither
// an error nor anything that was asked for; a reset is an error that a send
// can then report.
TEST_F(PlatformSockets, PollTellsUrgentDataFromAPendingError) {
    uint16_t port = 0;
    const SocketHandle listener = boundSocket(&port);
    const SocketHandle client = connectedClient(port);
    const SocketHandle server = acceptOne(listener);
    ASSERT_NE(server, kInvalidSocket);
    ASSERT_EQ(sockSendUrgent(client, '!'), 1);
    SocketPollEntry entry;
    entry.socket = server;
    entry.wantWrite = true;
    // The result of 1 comes from the writable side alone; the urgent byte must leave the other two
    // flags clear.
    ASSERT_EQ(sockPoll({&entry, 1}, kLongWaitUs), 1);
    EXPECT_TRUE(entry.writable);
    EXPECT_FALSE(entry.failed);
    EXPECT_FALSE(entry.exceptional);

    ASSERT_EQ(sockSetLingerReset(client), 0);
    closeTracked(client);
#ifdef _WIN32
    // select reports a reset socket through the sets asked for.
    ASSERT_EQ(sockPoll({&entry, 1}, kLongWaitUs), 1);
    EXPECT_FALSE(entry.failed);
#else
    // Once the reset has arrived the socket is failed, and not writable.
    const uint64_t end = monotonicMs() + kLongWaitUs / 1000;
    // Until the reset arrives the socket is still writable and each poll returns at once with 1,
    // so a single poll could be too early. The loop repeats for at most 5000000 / 1000 = 5000 ms.
    while (!entry.failed && monotonicMs() < end) {
        ASSERT_EQ(sockPoll({&entry, 1}, kLongWaitUs), 1);
    }
    EXPECT_TRUE(entry.failed);
    EXPECT_FALSE(entry.writable);
#endif
}

TEST_F(PlatformSockets, SendAfterOwnShutdown) {
    uint16_t port = 0;
    const SocketHandle listener = boundSocket(&port);
    const SocketHandle client = connectedClient(port);
    // The accepted end stays open, so the error below can only come from the client's own
    // shutdown. It has its own number, unlike the kWSAECONNRESET of a connection reset by the
    // peer.
    ASSERT_NE(acceptOne(listener), kInvalidSocket);
    ASSERT_EQ(sockShutdownSend(client), 0);
    EXPECT_EQ(sockSend(client, bytesOf("x")), kSocketError);
    EXPECT_EQ(sockLastError(), kWSAESHUTDOWN);
}

TEST_F(PlatformSockets, InvalidAndClosedSockets) {
    uint8_t buffer[4];
    EXPECT_EQ(sockRecv(kInvalidSocket, buffer), kSocketError);
    EXPECT_EQ(sockLastError(), kWSAENOTSOCK);
    EXPECT_EQ(sockSend(kInvalidSocket, bytesOf("x")), kSocketError);
    EXPECT_EQ(sockLastError(), kWSAENOTSOCK);
    EXPECT_EQ(sockClose(kInvalidSocket), kSocketError);
    EXPECT_EQ(sockLastError(), kWSAENOTSOCK);
    // Ports are never negative, so -1 cannot be mistaken for one.
    EXPECT_EQ(sockLocalPort(kInvalidSocket), -1);

    // Not tracked, because the test closes it itself.
    const SocketHandle closed = sockCreateStreamV4();
    ASSERT_NE(closed, kInvalidSocket);
    ASSERT_EQ(sockClose(closed), 0);
    SocketPollEntry entry;
    entry.socket = closed;
    entry.wantRead = true;
    // A closed handle fails the whole poll, while kInvalidSocket is skipped. No socket may be
    // opened between the close and this poll, as the system could hand out the same value again.
    EXPECT_EQ(sockPoll({&entry, 1}, 0), kSocketError);
    EXPECT_EQ(sockLastError(), kWSAENOTSOCK);
}

TEST_F(PlatformSockets, HighSocketValuesArePolled) {
    // Enough sockets that the next ones lie above a select set's 1024.
    std::vector<SocketHandle> filler;
    for (int i = 0; i < 1100; ++i) {
        const SocketHandle s = sockCreateStreamV4();
        if (s == kInvalidSocket) {
            break;
        }
        filler.push_back(s);
    }
    uint16_t port = 0;
    const SocketHandle listener = boundSocket(&port);
    const SocketHandle client = connectedClient(port);
    const SocketHandle server = acceptOne(listener);
    // The fillers are not tracked, so they are closed here, before the skip or an ASSERT can leave
    // the test.
    for (SocketHandle s : filler) {
        sockClose(s);
    }
    // With fewer fillers the later sockets may have low values, and a pass would prove nothing.
    if (filler.size() < 1100) {
        GTEST_SKIP() << "only " << filler.size() << " sockets could be opened";
    }
    ASSERT_NE(server, kInvalidSocket);
    EXPECT_EQ(sockSend(client, bytesOf("high")), 4);
    // Both the listener, in acceptOne, and the server, here, go through sockPoll with their high
    // values.
    EXPECT_EQ(receive(server), "high");
}

// Two startups need two cleanups, and a third cleanup is refused. This is a plain TEST because the
// fixture's own startup would let the third one succeed.
TEST(PlatformSocketStartup, CleanupCountsStartups) {
    ASSERT_EQ(socketsStartup(), 0);
    ASSERT_EQ(socketsStartup(), 0);
    EXPECT_EQ(socketsCleanup(), 0);
    EXPECT_EQ(socketsCleanup(), 0);
    EXPECT_EQ(socketsCleanup(), kWSANOTINITIALISED);
}

} // namespace
} // namespace Quillet::testing_support::platform_tests
