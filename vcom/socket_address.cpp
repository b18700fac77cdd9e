// Address record conversions and the IPv4 / IPv6 text forms.
#include "vcom/socket_address.h"

#include <cstring>
#include <span>

#include "vcom/driver_codes.h"

namespace Quillet::VCOM {

namespace {

constexpr int32_t kTextFailed = static_cast<int32_t>(0x80000000u);
constexpr uint32_t kIPv4TextMax = 16; // "255.255.255.255" and a terminator

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Appends text to out at *length, keeping room for a terminator within out.
bool append(std::span<char> out, uint32_t* length, const char* text) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    if (*length + n + 1 > out.size()) {
        return false;
    }
    std::memcpy(out.data() + *length, text, n);
    *length += n;
    out[*length] = '\0';
    return true;
}

// Unsigned value as decimal (at most 3 digits here) or upper-case hex.
void numberText(uint32_t value, uint32_t base, char* out) {
    const char* digits = "0123456789ABCDEF";
    char reversed[12];
    uint32_t n = 0;
    // Digits come out lowest first and are turned round below: 192 yields 2, 9, 1 and is written
    // as "192". Testing at the end of the loop makes 0 produce "0" and not an empty text.
    do {
        reversed[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = reversed[n - 1 - i];
    }
    out[n] = '\0';
}

// Reads one octet of a dotted IPv4 text at p and moves p past it: a lone
// '0', or digits without a leading zero up to 255. Returns false for any
// other text, also for a text that ends before the octet.
bool readOctet(const char*& p, uint8_t* byte) {
    if (*p == '0') {
        // A zero octet stands alone.
        ++p;
        *byte = 0;
        return true;
    }
    if (*p < '1' || *p > '9') {
        return false;
    }
    uint32_t value = 0;
    while (isDigit(*p)) {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > 255) {
            return false;
        }
        ++p;
    }
    *byte = static_cast<uint8_t>(value);
    return true;
}

// The address's eight 16-bit groups, in network order.
void readGroups(const uint8_t address[16], uint32_t groups[8]) {
    for (int i = 0; i < 8; ++i) {
        groups[i] = (static_cast<uint32_t>(address[2 * i]) << 8) | address[2 * i + 1];
    }
}

// The first longest run of zero groups, which the text writes as "::".
// Runs shorter than 2 are not used; without one, start is -1.
struct ZeroRun {
    int start = -1;
    int length = 0;
};

ZeroRun longestZeroRun(const uint32_t groups[8]) {
    ZeroRun run;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0) {
            ++j;
        }
        if (j - i > run.length && j - i >= 2) {
            run.start = i;
            run.length = j - i;
        }
        i = j;
    }
    return run;
}

// Appends the groups in hex, separated by ':', with the zero run as "::".
void appendGroups(std::span<char> out, uint32_t* length, const uint32_t groups[8]) {
    const ZeroRun run = longestZeroRun(groups);
    bool afterGroup = false;
    for (int i = 0; i < 8;) {
        if (i == run.start) {
            append(out, length, "::");
            afterGroup = false;
            i += run.length;
            continue;
        }
        char group[8];
        numberText(groups[i], 16, group);
        if (afterGroup) {
            append(out, length, ":");
        }
        append(out, length, group);
        afterGroup = true;
        ++i;
    }
}

} // namespace

// ---- VComSocketAddress --------------------------------------------------------

VComSocketAddress VComSocketAddress::fromRecord(const SocketAddressRecord& record) {
    // The record's port is not kept, so a caller that needs it must read it from the record, as
    // the listener does for a new peer.
    VComSocketAddress result;
    result.family_ = record.family;
    std::memcpy(result.address_, record.address, sizeof result.address_);
    result.scope_ = record.scope;
    return result;
}

SocketAddressRecord VComSocketAddress::toRecord(uint16_t port) const {
    SocketAddressRecord record;
    record.port = port;
    record.family = family_;
    std::memcpy(record.address, address_, sizeof record.address);
    record.scope = scope_;
    return record;
}

void VComSocketAddress::setIPv4(const uint8_t bytes[4]) {
    family_ = kFamilyIPv4;
    // Clears all 16 bytes, since operator== compares them all and bytes left from an earlier IPv6
    // address would make equal IPv4 addresses differ.
    std::memset(address_, 0, sizeof address_);
    if (bytes != nullptr) {
        std::memcpy(address_, bytes, 4);
    }
    scope_ = 0;
}

void VComSocketAddress::setIPv6(const uint8_t bytes[16], uint32_t scope) {
    family_ = kFamilyIPv6;
    std::memset(address_, 0, sizeof address_);
    if (bytes != nullptr) {
        std::memcpy(address_, bytes, sizeof address_);
    }
    scope_ = scope;
}

int32_t VComSocketAddress::setIPv4Text(const char* text) {
    uint8_t bytes[4];
    const int32_t parsed = vswsParseIPv4(text, bytes);
    if (parsed == 0) {
        setIPv4(bytes);
    }
    return parsed;
}

int32_t VComSocketAddress::toText(char* text, uint32_t size) const {
    if (text == nullptr) {
        return kTextFailed;
    }
    if (family_ == kFamilyIPv4) {
        return vswsFormatIPv4(address_, text, size);
    }
    if (family_ == kFamilyIPv6) {
        // vswsFormatIPv6 takes no size and expects room for kIPv6TextSize bytes, so the text is
        // built here and copied only if the caller's buffer can hold it with its terminator.
        char full[kIPv6TextSize];
        if (vswsFormatIPv6(address_, full) != 0 || std::strlen(full) + 1 > size) {
            return kTextFailed;
        }
        std::memcpy(text, full, std::strlen(full) + 1);
        return 0;
    }
    return kTextFailed;
}

bool VComSocketAddress::operator==(const VComSocketAddress& other) const {
    // The scope and all 16 bytes count for every family, so two IPv4 addresses match only if their
    // 12 unused bytes match as well.
    return family_ == other.family_ && scope_ == other.scope_ &&
           std::memcmp(address_, other.address_, sizeof address_) == 0;
}

// ---- Text forms -------------------------------------------------------------

int32_t vswsParseIPv4(const char* text, uint8_t address[4]) {
    if (text == nullptr || address == nullptr || text[0] == '\0') {
        return kTextFailed;
    }
    uint8_t bytes[4];
    const char* p = text;
    for (int octet = 0; octet < 4; ++octet) {
        const bool last = octet == 3;
        const bool zero = *p == '0';
        if (!readOctet(p, &bytes[octet])) {
            return kTextFailed;
        }
        if (*p != (last ? '\0' : '.')) {
            // Text after a last octet of zero fails with the driver's
            // general code; every other bad text fails as kTextFailed.
            return last && zero ? toRaw(DRV_FAILED) : kTextFailed;
        }
        ++p;
    }
    std::memcpy(address, bytes, 4);
    return 0;
}

int32_t vswsFormatIPv4(const uint8_t address[4], char* text, uint32_t size) {
    if (address == nullptr || text == nullptr) {
        return kTextFailed;
    }
    char buffer[kIPv4TextMax];
    buffer[0] = '\0';
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        char number[4];
        numberText(address[i], 10, number);
        if (i > 0) {
            append(buffer, &length, ".");
        }
        append(buffer, &length, number);
    }
    if (length + 1 > size) {
        return kTextFailed;
    }
    std::memcpy(text, buffer, length + 1);
    return 0;
}

int32_t vswsFormatIPv6(const uint8_t address[16], char* text) {
    if (address == nullptr || text == nullptr) {
        return kTextFailed;
    }
    char buffer[kIPv6TextSize];
    buffer[0] = '\0';
    uint32_t length = 0;

    static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(address, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        char dotted[kIPv4TextMax];
        vswsFormatIPv4(address + 12, dotted, sizeof dotted);
        append(buffer, &length, "::FFFF:");
        append(buffer, &length, dotted);
    } else {
        uint32_t groups[8];
        readGroups(address, groups);
        appendGroups(buffer, &length, groups);
    }
    if (length > kIPv6TextSize - 1) {
        return kTextFailed;
    }
    std::memcpy(text, buffer, length + 1);
    return 0;
}

} // namespace Quillet::VCOM
