// The consoles that may link: KX_CONSOLE_ALLOW, a comma-separated list of
// IPv4 addresses and prefixes ("192.168.1.20,10.0.0.0/8"). Unset or empty,
// every console may link.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Quillet {

class ConsoleAllowList {
public:
    // Reads text: entries separated by commas, each an IPv4 address in
    // dotted decimal (no leading zeros) with an optional "/length" of 0 to
    // 32, spaces and tabs around an entry allowed; host bits beyond the
    // length are ignored. Null or "": off. True on success; false (the list
    // unchanged) for anything else, with the entry that does not parse in
    // *badEntry when it is not null.
    bool parse(const char* text, std::string* badEntry = nullptr);
    // Whether a list is in force.
    bool active() const { return active_; }
    // Whether the IPv4 address (4 bytes in network order) is in the list;
    // true for every address while no list is in force.
    bool allows(const uint8_t address[4]) const;

private:
    // Host byte order; an address a matches when (a & mask) == network.
    struct Network {
        uint32_t network;
        uint32_t mask;
    };

    bool active_ = false;
    std::vector<Network> networks_;
};

// Reads KX_CONSOLE_ALLOW into *list and answers true, or, when it is set to
// something that does not parse, leaves *list as it is, prints a trace line
// saying that the console port stays closed and answers false. The line is
// printed once for a run of tries with the same value: *lastRefused holds
// the value last refused ("" after a value that parsed). Read on every
// call, like the port.
bool consoleAllowListFromEnvironment(ConsoleAllowList* list, std::string* lastRefused);

} // namespace Quillet
