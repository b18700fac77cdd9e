// VComTcpServerChildSocket: one connection accepted by the listener. It adds
// nothing to the stream socket; the listener attaches it to an accepted
// handle and lets it process its events under its connection number.
#pragma once
#include "vcom/objects/vcom_abstract_tcp_socket.h"

namespace Quillet::VCOM {

class VComTcpServerChildSocket final : public VComAbstractTcpSocket {
public:
    VComTcpServerChildSocket() noexcept = default;
    ~VComTcpServerChildSocket() override = default;

    // Main thread: registers with the mapper and takes over the accepted
    // handle under socketId with the listener's wake-up target, stores the
    // peer and records "connected". 0x80000083 when the mapper is full
    // (nothing else changed; the caller still owns the handle).
    VComResult attach(int32_t socketId, IVComWakeupFunction* wakeup, int32_t handle, const VComSocketAddress& peer,
                      uint16_t peerPort);
};

} // namespace Quillet::VCOM
