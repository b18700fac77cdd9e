// A console stand-in for tests: a non-blocking TCP client on 127.0.0.1.
// Two ways to wait, every wait with a time-out:
// - pumped calls (a Pump argument) call the code under test between two
//   looks at the socket, for tests whose thread drives it; what arrives
//   collects in received();
// - blocking calls wait on the socket itself, for code under test that runs
//   on threads of its own; receiveExactly hands its bytes over directly.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/sockets.h"
#include "platform/threads.h"
#include "tests/support/wait.h"

namespace Quillet::testing_support {

// Loopback address bytes.
inline constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};

class LoopbackClient {
public:
    LoopbackClient() { platform::socketsStartup(); }
    ~LoopbackClient() {
        close();
        platform::socketsCleanup();
    }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // Connects to 127.0.0.1:port. receiveBuffer > 0 sets the receive buffer
    // size first (to make a sender block soon). False when refused, on
    // failure or time-out.
    bool connect(uint16_t port, int32_t receiveBuffer = 0, uint32_t timeoutMs = kDefaultWaitMs) {
        return connectFrom(nullptr, port, receiveBuffer, timeoutMs);
    }

    // The same from a local address of the loopback network (127.0.0.2,
    // say) instead of the one the system picks; source null: as connect.
    bool connectFrom(const uint8_t source[4], uint16_t port, int32_t receiveBuffer = 0,
                     uint32_t timeoutMs = kDefaultWaitMs) {
        close();
        peerClosed_ = false;
        received_.clear();
        socket_ = platform::sockCreateStreamV4();
        if (socket_ == platform::kInvalidSocket) {
            return false;
        }
        if (receiveBuffer > 0) {
            platform::sockSetReceiveBufferSize(socket_, receiveBuffer);
        }
        if (source != nullptr && platform::sockBindV4(socket_, source, 0) != 0) {
            close();
            return false;
        }
        if (platform::sockSetNonBlocking(socket_, true) != 0) {
            close();
            return false;
        }
        if (platform::sockConnectV4(socket_, kLoopback, port) != 0) {
            const int32_t error = platform::sockLastError();
            if ((error != platform::kWSAEWOULDBLOCK && error != platform::kWSAEINPROGRESS) ||
                !waitReady(false, timeoutMs)) {
                close();
                return false;
            }
        }
        return true;
    }

    bool connected() const { return socket_ != platform::kInvalidSocket; }
    platform::SocketHandle handle() const { return socket_; }
    // The client's own port, 0 when not connected.
    uint16_t localPort() const {
        const int32_t port = connected() ? platform::sockLocalPort(socket_) : 0;
        return port > 0 ? static_cast<uint16_t>(port) : 0;
    }

    // --- pumped ---

    // Sends every byte, pumping while the socket's buffer is full.
    bool sendAll(const std::vector<uint8_t>& bytes, const Pump& pump, uint32_t timeoutMs = kDefaultWaitMs) {
        return sendWith(bytes.data(), bytes.size(), timeoutMs, pumpStep(pump));
    }

    // Reads whatever has arrived, without waiting; notes the peer's close.
    void drain() {
        uint8_t chunk[16384];
        while (connected() && !peerClosed_) {
            const int32_t n = platform::sockRecv(socket_, chunk);
            if (n > 0) {
                received_.insert(received_.end(), chunk, chunk + n);
                continue;
            }
            if (n == 0 || platform::sockLastError() != platform::kWSAEWOULDBLOCK) {
                peerClosed_ = true; // closed or reset by the peer
            }
            break;
        }
    }

    // Pumps until at least count bytes arrived in total.
    bool receiveAtLeast(size_t count, const Pump& pump, uint32_t timeoutMs = kDefaultWaitMs) {
        return pumpUntil(
            pump,
            [&] {
                drain();
                return received_.size() >= count;
            },
            timeoutMs);
    }

    // Pumps until the peer has closed or reset the connection.
    bool waitPeerClosed(const Pump& pump, uint32_t timeoutMs = kDefaultWaitMs) {
        return pumpUntil(
            pump, [&] { return drainedToClose(); }, timeoutMs);
    }

    // Pumps for a while and answers whether the connection is still up (no
    // close or reset from the peer seen).
    bool staysOpen(const Pump& pump, uint32_t forMs) {
        pumpUntil(
            pump, [&] { return drainedToClose(); }, forMs);
        return !peerClosed_;
    }

    const std::vector<uint8_t>& received() const { return received_; }
    void clearReceived() { received_.clear(); }
    bool peerClosed() const { return peerClosed_; }

    // --- blocking ---

    // Sends every byte; false on an error or time-out.
    bool sendAll(const void* data, uint32_t length, uint32_t timeoutMs = kDefaultWaitMs) {
        return sendWith(static_cast<const uint8_t*>(data), length, timeoutMs, socketStep(false));
    }

    // Receives exactly length bytes (never more); false (with what came in
    // *out) when the connection ends, fails or the time runs out.
    bool receiveExactly(uint32_t length, std::vector<uint8_t>* out, uint32_t timeoutMs = kDefaultWaitMs) {
        out->clear();
        out->reserve(length);
        std::vector<uint8_t> chunk(65536);
        bool ended = false;
        const bool done = waitUntil(
            [&] {
                while (out->size() < length) {
                    const size_t want = std::min<size_t>(length - out->size(), chunk.size());
                    const int32_t got = platform::sockRecv(socket_, std::span(chunk).first(want));
                    if (got > 0) {
                        out->insert(out->end(), chunk.begin(), chunk.begin() + got);
                        continue;
                    }
                    ended = got == 0 || platform::sockLastError() != platform::kWSAEWOULDBLOCK;
                    return ended;
                }
                return true;
            },
            timeoutMs, socketStep(true));
        return done && !ended;
    }

    // Waits on the socket until what arrives and collects in received()
    // ends with the peer's close or reset.
    bool waitPeerClosed(uint32_t timeoutMs = kDefaultWaitMs) {
        return waitUntil([&] { return drainedToClose(); }, timeoutMs, socketStep(true));
    }

    // True when nothing arrives within the time (and the connection is open).
    bool staysSilent(uint32_t milliseconds) { return !waitReady(true, milliseconds); }

    // Reads what arrives into received() for waitMs, or until the peer
    // closes; the number of bytes read in this call.
    size_t receiveFor(uint32_t waitMs) {
        if (!connected() || peerClosed_) {
            return 0;
        }
        const size_t before = received_.size();
        waitUntil([&] { return drainedToClose(); }, waitMs, socketStep(true));
        return received_.size() - before;
    }

    // --- ending ---

    void shutdownSend() { platform::sockShutdownSend(socket_); }
    // Closes with a reset instead of an orderly close.
    void reset() {
        if (connected()) {
            platform::sockSetLingerReset(socket_);
        }
        close();
    }
    void close() {
        if (connected()) {
            platform::sockClose(socket_);
            socket_ = platform::kInvalidSocket;
        }
    }

private:
    // How long one blocking step waits on the socket at most, so that a
    // time-out is seen soon after it passes.
    static constexpr uint32_t kSocketStepMs = 10;

    bool drainedToClose() {
        drain();
        return peerClosed_;
    }

    Pump pumpStep(const Pump& pump) const {
        return [&pump] {
            if (pump) {
                pump();
            }
            platform::sleepMs(1);
        };
    }
    Pump socketStep(bool read) {
        return [this, read] { waitReady(read, kSocketStepMs); };
    }

    // Waits until the socket is readable (data, close, error) or writable (a
    // send can go on, a connect has completed); false on a failed connect,
    // an error or time-out.
    bool waitReady(bool read, uint32_t timeoutMs) {
        bool ready = false;
        bool failed = false;
        waitUntil(
            [&] {
                platform::SocketPollEntry entry;
                entry.socket = socket_;
                entry.wantRead = read;
                entry.wantWrite = !read;
                entry.wantExcept = true;
                const int32_t n = platform::sockPoll({&entry, 1}, kSocketStepMs * 1000);
                failed = n < 0;
                ready = n > 0 && (read ? (entry.readable || entry.exceptional) : entry.writable);
                return n != 0;
            },
            timeoutMs, [] {});
        return ready && !failed;
    }

    // Sends every byte, calling step while the socket's buffer is full;
    // stops at the first error.
    bool sendWith(const uint8_t* bytes, size_t length, uint32_t timeoutMs, const Pump& step) {
        size_t sent = 0;
        bool failed = false;
        const bool done = waitUntil(
            [&] {
                while (sent < length) {
                    const int32_t n = platform::sockSend(socket_, {bytes + sent, length - sent});
                    if (n > 0) {
                        sent += static_cast<size_t>(n);
                        continue;
                    }
                    failed = n < 0 && platform::sockLastError() != platform::kWSAEWOULDBLOCK;
                    return failed;
                }
                return true;
            },
            timeoutMs, step);
        return done && !failed && sent == length;
    }

    platform::SocketHandle socket_ = platform::kInvalidSocket;
    bool peerClosed_ = false;
    std::vector<uint8_t> received_;
};

// Bytes 0, 1, 2 ... wrapping at 251 (a prime, so runs of any ring size show
// up when misplaced).
inline std::vector<uint8_t> patternBytes(size_t count, uint8_t start = 0) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((start + i) % 251);
    }
    return bytes;
}

// Holds a port: a socket listening on every local IPv4 address.
class PortBlocker {
public:
    PortBlocker() {
        platform::socketsStartup();
        socket_ = platform::sockCreateStreamV4();
        const uint8_t any[4] = {0, 0, 0, 0};
        if (socket_ != platform::kInvalidSocket &&
            (platform::sockBindV4(socket_, any, 0) != 0 || platform::sockListen(socket_, 1) != 0)) {
            platform::sockClose(socket_);
            socket_ = platform::kInvalidSocket;
        }
    }
    ~PortBlocker() {
        release();
        platform::socketsCleanup();
    }
    PortBlocker(const PortBlocker&) = delete;
    PortBlocker& operator=(const PortBlocker&) = delete;

    // The port held, or -1.
    int32_t port() const { return socket_ != platform::kInvalidSocket ? platform::sockLocalPort(socket_) : -1; }
    void release() {
        if (socket_ != platform::kInvalidSocket) {
            platform::sockClose(socket_);
            socket_ = platform::kInvalidSocket;
        }
    }

private:
    platform::SocketHandle socket_ = platform::kInvalidSocket;
};

} // namespace Quillet::testing_support
