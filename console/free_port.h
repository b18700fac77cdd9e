// A TCP port for a host to listen on: one that nothing listens on now.
#pragma once
#include <cstdint>

namespace Quillet::Console {

// Binds a socket to port 0 of every local IPv4 address and returns the
// port the system gave it (the socket is closed again); 0 on failure.
uint16_t findFreePort();

} // namespace Quillet::Console
