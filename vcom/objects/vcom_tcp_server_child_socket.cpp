// VComTcpServerChildSocket: attaching an accepted handle under its connection number.
#include "vcom/objects/vcom_tcp_server_child_socket.h"

#include "vcom/objects/vcom_socket_mapper.h"

namespace Quillet::VCOM {

VComResult VComTcpServerChildSocket::attach(int32_t socketId, IVComWakeupFunction* wakeup, int32_t handle,
                                            const VComSocketAddress& peer, uint16_t peerPort) {
    setWakeupTarget(wakeup);
    const MapperEntry entry = VComSocketMapper::instance().add(this);
    if (!entry.stored()) {
        return VCOM_RTN_NO_RESOURCE;
    }
    socketId_ = socketId;
    markOpen(entry.index, handle);
    setPeer(peer, peerPort);
    // The listener's process handles this right after, so the owner sees
    // onAccepted and then onConnected in one call.
    recordEvent(kEventConnected, 0);
    return VCOM_RTN_SUCCESS;
}

} // namespace Quillet::VCOM
