// The TCP ports on which the calling process listens right now. For a host
// program that tells its user where a component it runs is listening when
// the system chose the port.
#pragma once
#include <cstdint>
#include <vector>

namespace Quillet::platform {

// Every TCP port (IPv4 and IPv6) that a listening socket of the calling
// process is bound to, in ascending order without repeats; empty when
// there is none or the system cannot say.
std::vector<uint16_t> listeningTcpPorts();

} // namespace Quillet::platform
