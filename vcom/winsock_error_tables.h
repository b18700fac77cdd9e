// Per-call tables that turn a WinSock error number into a driver code. Each
// socket call of the primitives has its own table; an error that a call's
// table does not name gives DRV_FAILED.
#pragma once
#include <cstdint>

#include "vcom/driver_codes.h"

namespace Quillet::VCOM {

enum class SocketCall {
    Socket,
    IoctlSocket,
    SetSockOpt,
    Bind,
    Listen,
    Accept,
    CloseSocket,
    Send,
    Recv,
};

// The driver code for wsaError after a failed call.
DriverCode mapSocketError(SocketCall call, int32_t wsaError);

} // namespace Quillet::VCOM
