// VComAbstractTcpSocket: reads and writes through the rings, and turns close,
// receive and send completions into callbacks.
#include "vcom/objects/vcom_abstract_tcp_socket.h"

namespace Quillet::VCOM {
namespace {

constexpr uint8_t kReasonReceiveBroken = 2;

// Stands in for a missing callback, so that processing still moves the
// socket on.
class NoCallback final : public IVComCallback {
public:
    VComResult onConnected(int32_t, uint8_t) override { return VCOM_RTN_SUCCESS; }
    VComResult onConnectionFailed(int32_t, uint8_t, uint8_t) override { return VCOM_RTN_SUCCESS; }
    VComResult onDisconnected(int32_t, uint8_t) override { return VCOM_RTN_SUCCESS; }
    VComResult onAccepted(int32_t, uint8_t, uint8_t) override { return VCOM_RTN_SUCCESS; }
    VComResult onReceived(int32_t, uint8_t) override { return VCOM_RTN_SUCCESS; }
    VComResult onSent(int32_t, uint8_t) override { return VCOM_RTN_SUCCESS; }
};

} // namespace

VComAbstractTcpSocket::~VComAbstractTcpSocket() { shutdown(); }

VComResult VComAbstractTcpSocket::read(uint8_t* buffer, uint32_t capacity, uint32_t* count) {
    uint32_t ignored = 0;
    uint32_t& moved = count != nullptr ? *count : ignored;
    moved = 0;
    if (buffer == nullptr) {
        return VCOM_RTN_INVALID_ARG;
    }
    if (state() != kSocketOpen) {
        return VCOM_RTN_NOT_PREPARED;
    }
    HLIB::HDataStream<uint8_t>& ring = receiveRing();
    moved = ring.takeRun(std::span(buffer, capacity));
    if (moved == 0) {
        return VCOM_RTN_SUCCESS;
    }
    // One more onReceived on the next processing lets the owner find the
    // ring empty (or refilled).
    const VsSemaphoreRef held = enterCriticalSection();
    eventFields().events |= kEventReadMore;
    wakeTarget();
    leaveCriticalSection(held);
    return VCOM_RTN_CONTINUE;
}

VComResult VComAbstractTcpSocket::write(const uint8_t* data, uint32_t length, uint32_t* count) {
    uint32_t ignored = 0;
    uint32_t& taken = count != nullptr ? *count : ignored;
    taken = 0;
    if (data == nullptr || length == 0) {
        return VCOM_RTN_INVALID_ARG;
    }
    if (state() != kSocketOpen) {
        return VCOM_RTN_NOT_PREPARED;
    }
    HLIB::HDataStream<uint8_t>& ring = sendRing();
    taken = ring.putRun(std::span(data, length));
    const VComResult flushed = flushSend();
    return taken == length ? flushed : VCOM_RTN_SENDBUFF_NOT_ENOUGH;
}

VComResult VComAbstractTcpSocket::onConnectEvent(int32_t) { return VCOM_RTN_NOT_SUPPORTED; }

VComResult VComAbstractTcpSocket::onAcceptEvent(int32_t) { return VCOM_RTN_NOT_SUPPORTED; }

VComResult VComAbstractTcpSocket::onCloseEvent(int32_t) { return recordEvent(kEventClosed, 0); }

VComResult VComAbstractTcpSocket::onReceiveEvent(int32_t result) { return recordEvent(kEventReceived, result); }

VComResult VComAbstractTcpSocket::onSendEvent(int32_t) { return recordEvent(kEventSent, 0); }

void VComAbstractTcpSocket::takeReceived(IVComCallback* callback, uint8_t connection, int32_t count) {
    HLIB::HDataStream<uint8_t>& ring = receiveRing();
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    if (n > ring.freeRoom()) {
        // Hold the bytes in the receive buffer until the owner has made room;
        // no new receive starts meanwhile.
        setPendingReceiveCount(count);
        callback->onReceived(socketId_, connection);
        onReceiveEvent(toRaw(DRV_PENDING));
        return;
    }
    ring.putRun(std::span<const uint8_t>(receiveBuffer(), n));
    setPendingReceiveCount(0);
    callback->onReceived(socketId_, connection);
    startReceive();
}

VComResult VComAbstractTcpSocket::processEvents(IVComCallback* callback, uint8_t connection,
                                                const SocketEvents* events) {
    if (events == nullptr) {
        return VCOM_RTN_INVALID_ARG;
    }
    NoCallback none;
    if (callback == nullptr) {
        callback = &none;
    }
    const int32_t bits = events->events;
    const auto closed = [this] { return driverHandle() < 0; };

    if ((bits & kEventConnected) != 0) {
        setState(kSocketOpen);
        callback->onConnected(socketId_, connection);
        startReceive();
    }
    if ((bits & kEventConnectFailed) != 0) {
        closeHandle();
        callback->onConnectionFailed(socketId_, connection, static_cast<uint8_t>(events->failReason));
        if (closed()) {
            return VCOM_RTN_SUCCESS;
        }
    }
    if ((bits & kEventClosed) != 0) {
        closeHandle();
        callback->onDisconnected(socketId_, connection);
        if (closed()) {
            return VCOM_RTN_SUCCESS;
        }
    }
    if ((bits & kEventReceived) != 0) {
        const int32_t r = events->receiveResult;
        if (r == 0) {
            closeHandle();
            callback->onDisconnected(socketId_, connection);
        } else if (r == toRaw(DRV_PENDING)) {
            takeReceived(callback, connection, pendingReceiveCount());
        } else if (r < 0) {
            closeHandle();
            callback->onConnectionFailed(socketId_, connection, kReasonReceiveBroken);
        } else {
            takeReceived(callback, connection, r);
        }
        if (closed()) {
            return VCOM_RTN_SUCCESS;
        }
    }
    if ((bits & kEventReadMore) != 0) {
        callback->onReceived(socketId_, connection);
    }
    if ((bits & kEventSent) != 0) {
        setSendInProgress(false);
        callback->onSent(socketId_, connection);
        flushSend();
    }
    return VCOM_RTN_SUCCESS;
}

} // namespace Quillet::VCOM
