// Listening ports of the calling process: its socket handles are found by
// asking each small handle value whether it is a socket that accepts
// connections (handles are multiples of 4), then where it is bound. The IP
// helper's table of listeners with their owners is not used: Wine does not
// fill in the owners.
#include "platform/listening_ports.h"

#include "platform/win/windows_headers.h"

#include <set>

namespace Quillet::platform {

std::vector<uint16_t> listeningTcpPorts() {
    // Far more handles than a host program holds; each look is one call.
    constexpr uintptr_t kLastHandle = 16384;
    std::set<uint16_t> ports;
    for (uintptr_t value = 4; value <= kLastHandle; value += 4) {
        const auto socket = static_cast<SOCKET>(value);
        BOOL accepting = FALSE;
        int length = sizeof accepting;
        if (getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&accepting), &length) != 0 ||
            !accepting)
            continue;
        sockaddr_storage address{};
        int size = sizeof address;
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            continue;
        uint16_t port = 0;
        if (address.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        if (port != 0)
            ports.insert(port);
    }
    return std::vector<uint16_t>(ports.begin(), ports.end());
}

} // namespace Quillet::platform
