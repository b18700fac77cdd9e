// Test client on loopback.
#include "tests/vcom/loopback_client.h"

namespace Quillet::VCOM::test {

using namespace Quillet::platform;

// Plays the remote side of a test connection over a non-blocking socket. Connecting, sending and
// receiving each try the socket first and come to this poll only when the call would block, then
// try again. Transfers fix one deadline at their start and hand on just the time that is left, so
// many short waits cannot add up to more than the caller allowed. The socket handle is the only
// state kept between calls, and a failed call leaves it open until close, the next connect or the
// destructor.
bool LoopbackClient::waitFor(bool read, uint32_t timeoutMs) {
    const uint64_t deadline = monotonicMs() + timeoutMs;
    for (;;) {
        SocketPollEntry entry;
        entry.socket = socket_;
        entry.wantRead = read;
        entry.wantWrite = !read;
        entry.wantExcept = true;
        const int32_t ready = sockPoll(&entry, 1, 10000);
        if (ready > 0) {
            // An exceptional state counts as readable so that the next receive can fetch the
            // error. For writing it does not count, so a connect that ends this way fails.
            return read ? (entry.readable || entry.exceptional) : entry.writable;
        }
        // The deadline is looked at only after an empty poll, so even a time-out of 0 polls once.
        if (ready < 0 || monotonicMs() >= deadline) {
            return false;
        }
    }
}

bool LoopbackClient::connect(uint16_t port, int32_t receiveBuffer, uint32_t timeoutMs) {
    // Lets one client object connect again without leaking its former socket.
    close();
    socket_ = sockCreateStreamV4();
    if (socket_ == kInvalidSocket) {
        return false;
    }
    if (receiveBuffer > 0) {
        // Has to come before the connect, since TCP settles its window scale in the handshake.
        sockSetReceiveBufferSize(socket_, receiveBuffer);
    }
    sockSetNonBlocking(socket_, true);
    if (sockConnectV4(socket_, kLoopback, port) == 0) {
        return true;
    }
    const int32_t error = sockLastError();
    // These two codes mean the connect is still under way; the socket turns writable once it is
    // done.
    if (error != kWSAEWOULDBLOCK && error != kWSAEINPROGRESS) {
        return false;
    }
    return waitFor(false, timeoutMs);
}

bool LoopbackClient::sendAll(const void* data, uint32_t length, uint32_t timeoutMs) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    const uint64_t deadline = monotonicMs() + timeoutMs;
    while (done < length) {
        const int32_t sent = sockSend(socket_, bytes + done, static_cast<int32_t>(length - done));
        if (sent > 0) {
            done += static_cast<uint32_t>(sent);
            continue;
        }
        if (sent < 0 && sockLastError() != kWSAEWOULDBLOCK) {
            return false;
        }
        const uint64_t now = monotonicMs();
        // The check on the left keeps deadline - now above zero, so the unsigned subtraction
        // cannot wrap.
        if (now >= deadline || !waitFor(false, static_cast<uint32_t>(deadline - now))) {
            return false;
        }
    }
    return true;
}

bool LoopbackClient::receiveExactly(uint32_t length, std::vector<uint8_t>* out, uint32_t timeoutMs) {
    out->clear();
    out->reserve(length);
    std::vector<uint8_t> chunk(65536);
    const uint64_t deadline = monotonicMs() + timeoutMs;
    while (out->size() < length) {
        // Never asks for more than is missing, so later bytes stay in the socket for the next
        // call. For 70000 bytes the first receive asks for 65536, and if it gets them the second
        // asks for 4464.
        const uint32_t want = length - static_cast<uint32_t>(out->size());
        const int32_t got =
            sockRecv(socket_, chunk.data(), static_cast<int32_t>(want < chunk.size() ? want : chunk.size()));
        if (got > 0) {
            out->insert(out->end(), chunk.begin(), chunk.begin() + got);
            continue;
        }
        // Zero means the peer has ended the connection; the error code is read only after a failed
        // call.
        if (got == 0 || sockLastError() != kWSAEWOULDBLOCK) {
            return false;
        }
        const uint64_t now = monotonicMs();
        if (now >= deadline || !waitFor(true, static_cast<uint32_t>(deadline - now))) {
            return false;
        }
    }
    return true;
}

bool LoopbackClient::waitClosedByPeer(uint32_t timeoutMs) {
    const uint64_t deadline = monotonicMs() + timeoutMs;
    uint8_t scratch[4096];
    for (;;) {
        const int32_t got = sockRecv(socket_, scratch, sizeof scratch);
        if (got == 0) {
            return true;
        }
        if (got < 0 && sockLastError() != kWSAEWOULDBLOCK) {
            return true;  // reset
        }
        if (got > 0) {
            continue;  // bytes still on the way; the end comes after them
        }
        const uint64_t now = monotonicMs();
        if (now >= deadline || !waitFor(true, static_cast<uint32_t>(deadline - now))) {
            return false;
        }
    }
}

// A close or reset by the peer also ends the wait, so it counts as not silent. A true result takes
// the whole time.
bool LoopbackClient::staysSilent(uint32_t milliseconds) { return !waitFor(true, milliseconds); }

void LoopbackClient::close() {
    if (socket_ != kInvalidSocket) {
        sockClose(socket_);
        socket_ = kInvalidSocket;
    }
}

uint16_t LoopbackClient::localPort() const {
    // A result of zero or below, as for a failed query, becomes port 0.
    const int32_t port = sockLocalPort(socket_);
    return port > 0 ? static_cast<uint16_t>(port) : 0;
}

} // namespace Quillet::VCOM::test
