// Host names through the system's resolver.
#include "platform/host_names.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace Quillet::platform {

// Turns a host name into one IPv4 address by asking getaddrinfo for AF_INET stream results and
// keeping the first. On failure address is left untouched and error, when given, receives the
// reason.
bool resolveHostV4(const std::string& name, uint8_t address[4], std::string* error) {
    if (name.empty()) {
        if (error != nullptr) {
            *error = "no host name given";
        }
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr) {
        if (error != nullptr) {
            *error = status != 0 ? gai_strerror(status) : "no IPv4 address";
        }
        return false;
    }
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    std::memcpy(address, &v4->sin_addr.s_addr, 4);
    freeaddrinfo(found);
    return true;
}

} // namespace Quillet::platform
