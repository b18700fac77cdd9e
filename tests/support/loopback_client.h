// A console stand-in for tests: a TCP client on 127.0.0.1 that is
// non-blocking after connecting, so that the test thread keeps driving the
// code under test (the pump) while it waits. Every wait has a time-out.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/sockets.h"
#include "platform/threads.h"
#include "tests/support/wait.h"

namespace Quillet::testing_support {

class LoopbackClient {
public:
    LoopbackClient() { platform::socketsStartup(); }
    ~LoopbackClient() {
        close();
        platform::socketsCleanup();
    }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // Connects (blocking, loopback answers at once) and turns non-blocking.
    bool connect(uint16_t port) {
        close();
        socket_ = platform::sockCreateStreamV4();
        if (socket_ == platform::kInvalidSocket) {
            return false;
        }
        const uint8_t loopback[4] = {127, 0, 0, 1};
        if (platform::sockConnectV4(socket_, loopback, port) != 0 ||
            platform::sockSetNonBlocking(socket_, true) != 0) {
            close();
            return false;
        }
        peerClosed_ = false;
        return true;
    }

    bool connected() const { return socket_ != platform::kInvalidSocket; }
    int32_t localPort() const { return platform::sockLocalPort(socket_); }

    // Sends every byte, pumping while the socket's buffer is full.
    bool sendAll(const std::vector<uint8_t>& bytes, const Pump& pump, uint32_t timeoutMs = kDefaultWaitMs) {
        size_t sent = 0;
        const bool done = pumpUntil(
            pump,
            [&] {
                while (sent < bytes.size()) {
                    const int32_t n = platform::sockSend(socket_, bytes.data() + sent,
                                                         static_cast<int32_t>(bytes.size() - sent));
                    if (n <= 0) {
                        return false;
                    }
                    sent += static_cast<size_t>(n);
                }
                return true;
            },
            timeoutMs);
        return done && sent == bytes.size();
    }

    // Reads whatever has arrived, without waiting; notes the peer's close.
    void drain() {
        uint8_t chunk[4096];
        while (connected() && !peerClosed_) {
            const int32_t n = platform::sockRecv(socket_, chunk, sizeof chunk);
            if (n > 0) {
                received_.insert(received_.end(), chunk, chunk + n);
                continue;
            }
            if (n == 0 || platform::sockLastError() != platform::kWSAEWOULDBLOCK) {
                peerClosed_ = true;  // closed or reset by the peer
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

    // Pumps until the peer has closed the connection.
    bool waitPeerClosed(const Pump& pump, uint32_t timeoutMs = kDefaultWaitMs) {
        return pumpUntil(
            pump,
            [&] {
                drain();
                return peerClosed_;
            },
            timeoutMs);
    }

    // Pumps for a while and answers whether the connection is still up (no
    // close or reset from the peer seen).
    bool staysOpen(const Pump& pump, uint32_t forMs) {
        pumpUntil(
            pump,
            [&] {
                drain();
                return peerClosed_;
            },
            forMs);
        return !peerClosed_;
    }

    const std::vector<uint8_t>& received() const { return received_; }
    void clearReceived() { received_.clear(); }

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
