// KX_CONSOLE_ALLOW: reading the list of allowed console addresses and
// prefixes, and matching an address against it.
#include "service/console_allow_list.h"

#include <cstdlib>

#include "service/vcomplus.h"

namespace Quillet {
namespace {

// Turns a comma-separated text into network and mask pairs and tests addresses against them. parse
// trims each entry and hands it to readEntry, which takes octets and prefix length from
// readNumber. The new list is built aside and swapped in only when every entry has parsed, so a
// bad one leaves the former list in force. consoleAllowListFromEnvironment feeds parse and reports
// a refused value.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of 1 to 3 digits, without leading zeros, at most limit;
// moves at past it.
bool readNumber(const std::string& text, size_t& at, uint32_t limit, uint32_t* value) {
    const size_t start = at;
    uint32_t number = 0;
    while (at < text.size() && isDigit(text[at]) && at - start < 3) {
        number = number * 10 + static_cast<uint32_t>(text[at] - '0');
        ++at;
    }
    const size_t digits = at - start;
    // The loop stops after three digits, so a digit still waiting means the number is too long:
    // 1234 fails instead of being read as 123. A single 0 passes, 01 does not.
    if (digits == 0 || (digits > 1 && text[start] == '0') || (at < text.size() && isDigit(text[at])) ||
        number > limit) {
        return false;
    }
    *value = number;
    return true;
}

// One entry without the blanks around it: a.b.c.d or a.b.c.d/n.
bool readEntry(const std::string& entry, uint32_t* network, uint32_t* mask) {
    size_t at = 0;
    uint32_t address = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (at >= entry.size() || entry[at] != '.') {
                return false;
            }
            ++at;
        }
        uint32_t value = 0;
        if (!readNumber(entry, at, 255, &value)) {
            return false;
        }
        address = (address << 8) | value;
    }
    // Without a prefix the mask is all ones and matches one address; /8 gives 0xFF000000. Length 0
    // is a case of its own below, because shifting a 32-bit value by 32 is undefined.
    uint32_t length = 32;
    if (at < entry.size() && entry[at] == '/') {
        ++at;
        if (!readNumber(entry, at, 32, &length)) {
            return false;
        }
    }
    if (at != entry.size()) {
        return false;
    }
    *mask = length == 0 ? 0 : ~uint32_t{0} << (32 - length);
    *network = address & *mask;
    return true;
}

} // namespace

bool ConsoleAllowList::parse(const char* text, std::string* badEntry) {
    // Blanks alone do not switch the list off; they reach the loop and fail as an empty entry.
    if (text == nullptr || *text == '\0') {
        active_ = false;
        networks_.clear();
        return true;
    }
    const std::string all(text);
    std::vector<Network> networks;
    size_t start = 0;
    while (true) {
        const size_t comma = all.find(',', start);
        const size_t end = comma == std::string::npos ? all.size() : comma;
        size_t first = start;
        size_t last = end;
        while (first < last && isBlank(all[first])) {
            ++first;
        }
        while (last > first && isBlank(all[last - 1])) {
            --last;
        }
        // A trailing or doubled comma yields an empty entry, which readEntry refuses, and the
        // whole text with it.
        const std::string entry = all.substr(first, last - first);
        Network network{0, 0};
        if (!readEntry(entry, &network.network, &network.mask)) {
            if (badEntry != nullptr) {
                *badEntry = entry;
            }
            return false;
        }
        networks.push_back(network);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    networks_.swap(networks);
    active_ = true;
    return true;
}

bool ConsoleAllowList::allows(const uint8_t address[4]) const {
    if (!active_) {
        return true;
    }
    const uint32_t value = (uint32_t{address[0]} << 24) | (uint32_t{address[1]} << 16) | (uint32_t{address[2]} << 8) |
                           uint32_t{address[3]};
    for (const Network& n : networks_) {
        if ((value & n.mask) == n.network) {
            return true;
        }
    }
    return false;
}

bool consoleAllowListFromEnvironment(ConsoleAllowList* list, std::string* lastRefused) {
    const char* text = std::getenv("KX_CONSOLE_ALLOW");
    std::string badEntry;
    if (list->parse(text, &badEntry)) {
        // Forgetting the refused value lets the same one be reported again after a good one.
        lastRefused->clear();
        return true;
    }
    // text is not null here, since parse accepts null.
    if (*lastRefused != text) {
        *lastRefused = text;
        const std::string line = "VComPlus_Qel::onIdle - KX_CONSOLE_ALLOW is not a list of IPv4 addresses and "
                                 "prefixes (\"" +
                                 badEntry + "\" is none), the console port stays closed\n";
        serviceTrace(line.c_str());
    }
    return false;
}

} // namespace Quillet
