// Conversions between the socket address structures, which the BSD sockets
// of Linux and WinSock lay out alike, and SocketPeer. Only the two socket
// backends include this, after their own socket headers.
#pragma once
#include <cstring>
#include "platform/sockets.h"

namespace Quillet::platform::detail {

inline sockaddr_in addressV4(const uint8_t address[4], uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    std::memcpy(&result.sin_addr, address, 4);
    return result;
}

inline void fillPeer(const sockaddr_storage& address, SocketPeer* peer) {
    *peer = SocketPeer{};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        peer->family = 4;
        peer->port = ntohs(v4->sin_port);
        std::memcpy(peer->address, &v4->sin_addr, 4);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        peer->family = 6;
        peer->port = ntohs(v6->sin6_port);
        std::memcpy(peer->address, &v6->sin6_addr, 16);
        peer->scope = v6->sin6_scope_id;
    }
}

} // namespace Quillet::platform::detail
