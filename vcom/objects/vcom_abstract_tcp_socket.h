// VComAbstractTcpSocket: the stream behaviour shared by the listener and its
// accepted connections - reading and writing through the rings, recording
// close, receive and send completions, and turning them into callbacks.
#pragma once
#include "vcom/objects/vcom_abstract_socket.h"

namespace Quillet::VCOM {

class VComAbstractTcpSocket : public VComAbstractSocket {
public:
    VComAbstractTcpSocket() noexcept = default;
    // Closes the handle while the event operations that the close's
    // cancellations call still belong to this object.
    ~VComAbstractTcpSocket() override;

    VComResult read(uint8_t* buffer, uint32_t capacity, uint32_t* count) override;
    VComResult write(const uint8_t* data, uint32_t length, uint32_t* count) override;

    // A stream socket neither connects nor (unless it listens) accepts.
    VComResult onConnectEvent(int32_t result) override;
    VComResult onAcceptEvent(int32_t result) override;
    // Record the event and wake the target (any thread). 0.
    VComResult onCloseEvent(int32_t value) override;
    VComResult onReceiveEvent(int32_t result) override;
    VComResult onSendEvent(int32_t result) override;

    // Main thread: connected, connect failed, closed, received, bytes
    // remaining, sent - in that order. Once the handle has been closed the
    // rest of the copy is dropped: a closed connection reports nothing more.
    VComResult processEvents(IVComCallback* callback, uint8_t connection, const SocketEvents* events) override;

private:
    // The receive step of processEvents for a completion of n bytes.
    void takeReceived(IVComCallback* callback, uint8_t connection, int32_t count);
};

} // namespace Quillet::VCOM
