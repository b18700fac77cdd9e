// Host names for the programs that connect to a host (kx-console --host):
// a dotted IPv4 address or a name the system resolves.
#pragma once
#include <cstdint>
#include <string>

namespace Quillet::platform {

// The first IPv4 address of name (a dotted address is taken as it is).
// False with a readable reason in *error (may be null) when the name does
// not resolve to an IPv4 address.
bool resolveHostV4(const std::string& name, uint8_t address[4], std::string* error);

} // namespace Quillet::platform
