// Host names through WinSock's resolver.
#include "platform/host_names.h"

#include "platform/sockets.h"
#include "platform/win/windows_headers.h"

#include <cstdio>
#include <cstring>

namespace Quillet::platform {

// Resolves a name to the first IPv4 address found, in network byte order, with WinSock started and
// released around the lookup. A failure returns false, leaves address as it was and puts a message
// in error unless that is null.
bool resolveHostV4(const std::string& name, uint8_t address[4], std::string* error) {
    if (name.empty()) {
        if (error != nullptr) {
            *error = "no host name given";
        }
        return false;
    }
    if (socketsStartup() != 0) {
        if (error != nullptr) {
            *error = "the sockets are not available";
        }
        return false;
    }
    addrinfo hints{};
    // AF_INET keeps IPv6 results out, which is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    bool resolved = false;
    if (status == 0 && found != nullptr) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        std::memcpy(address, &v4->sin_addr.s_addr, 4);
        resolved = true;
    } else if (error != nullptr) {
        char text[64];
        std::snprintf(text, sizeof text, "the name does not resolve (error %d)", status);
        *error = text;
    }
    if (found != nullptr) {
        freeaddrinfo(found);
    }
    // Pairs with the successful socketsStartup above; both outcomes of the lookup come through
    // here.
    socketsCleanup();
    return resolved;
}

} // namespace Quillet::platform
