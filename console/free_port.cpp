// Finds a free TCP port by binding port 0 on all addresses and reading back
// the port the system chose.
#include "console/free_port.h"

#include "platform/sockets.h"

namespace Quillet::Console {

uint16_t findFreePort() {
    platform::socketsStartup();
    const uint8_t any[4] = {0, 0, 0, 0};
    const platform::SocketHandle s = platform::sockCreateStreamV4();
    uint16_t port = 0;
    if (s != platform::kInvalidSocket && platform::sockBindV4(s, any, 0) == 0) {
        const int32_t local = platform::sockLocalPort(s);
        port = local > 0 ? static_cast<uint16_t>(local) : 0;
    }
    if (s != platform::kInvalidSocket)
        platform::sockClose(s);
    platform::socketsCleanup();
    return port;
}

} // namespace Quillet::Console
