// The far end of a test connection: a non-blocking IPv4 client on loopback
// whose every wait has a time-out.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sockets.h"
#include "tests/support/wait.h"

namespace Quillet::VCOM::test {

class LoopbackClient {
public:
    LoopbackClient() = default;
    ~LoopbackClient() { close(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // Connects to 127.0.0.1:port. receiveBuffer > 0 sets the receive buffer
    // size first (to make a sender block soon). False on failure or time-out.
    bool connect(uint16_t port, int32_t receiveBuffer = 0, uint32_t timeoutMs = testing_support::kDefaultWaitMs);
    // Sends every byte; false on an error or time-out.
    bool sendAll(const void* data, uint32_t length, uint32_t timeoutMs = testing_support::kDefaultWaitMs);
    // Receives exactly length bytes; false (with what came in *out) when the
    // connection ends, fails or the time runs out.
    bool receiveExactly(uint32_t length, std::vector<uint8_t>* out, uint32_t timeoutMs = testing_support::kDefaultWaitMs);
    // True when the peer closed or reset the connection within the time.
    bool waitClosedByPeer(uint32_t timeoutMs = testing_support::kDefaultWaitMs);
    // True when no byte arrives within the time (and the connection is open).
    bool staysSilent(uint32_t milliseconds);
    void close();

    platform::SocketHandle handle() const { return socket_; }
    uint16_t localPort() const;

private:
    bool waitFor(bool read, uint32_t timeoutMs);

    platform::SocketHandle socket_ = platform::kInvalidSocket;
};

// Loopback address bytes.
inline constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};

} // namespace Quillet::VCOM::test
