// Socket addresses of the network library: the 28-byte address record that
// the network layer stores and passes, the VComSocketAddress value class,
// and the IPv4 and IPv6 text forms.
#pragma once
#include <cstdint>

namespace Quillet::VCOM {

constexpr int32_t kFamilyNone = 0;
constexpr int32_t kFamilyIPv4 = 4;
constexpr int32_t kFamilyIPv6 = 6;
constexpr uint32_t kIPv6TextSize = 51; // buffer for vswsFormatIPv6 (50 characters and a terminator)

// The address record. address is in network byte order (IPv4 uses the first
// 4 bytes), port in host byte order.
struct SocketAddressRecord {
    uint16_t port = 0;
    uint16_t reserved = 0;
    int32_t family = kFamilyNone;
    uint8_t address[16] = {};
    uint32_t scope = 0; // IPv6 scope identifier
};
static_assert(sizeof(SocketAddressRecord) == 28, "the address record has 28 bytes");

// An address without its port (the port travels beside it).
class VComSocketAddress {
public:
    VComSocketAddress() = default; // family 0, all bytes 0
    virtual ~VComSocketAddress() = default;
    VComSocketAddress(const VComSocketAddress&) = default;
    VComSocketAddress& operator=(const VComSocketAddress&) = default;

    static VComSocketAddress fromRecord(const SocketAddressRecord& record);
    // The record of this address with port.
    SocketAddressRecord toRecord(uint16_t port) const;

    // Family 4 with the 4 bytes (null: 0.0.0.0).
    void setIPv4(const uint8_t bytes[4]);
    // Family 6 with the 16 bytes (null: ::) and scope.
    void setIPv6(const uint8_t bytes[16], uint32_t scope);
    // Family 4 from dotted text (vswsParseIPv4); on failure the address is
    // unchanged and the parse code is returned.
    int32_t setIPv4Text(const char* text);
    // The text form: dotted IPv4 or the IPv6 form; 0x80000000 for family 0,
    // a null text or a text that does not fit size bytes.
    int32_t toText(char* text, uint32_t size) const;

    int32_t family() const { return family_; }
    const uint8_t* bytes() const { return address_; }
    uint32_t scope() const { return scope_; }
    bool operator==(const VComSocketAddress& other) const;

private:
    int32_t family_ = kFamilyNone;
    uint8_t address_[16] = {};
    uint32_t scope_ = 0;
};

// Reads four dotted decimal octets into address (written only on success).
// 0 on success; 0x80000000 for null arguments, an empty text, an octet that
// does not start with a digit, a "0" followed by more digits within the
// first three octets, a value above 255, any character other than digits
// and the dots between octets, or a text that ends before the fourth
// octet; 0xFACE0000 for any character after a fourth octet "0".
int32_t vswsParseIPv4(const char* text, uint8_t address[4]);

// Writes a.b.c.d and a terminator. 0x80000000 (nothing written) for null
// arguments or when size is too small.
int32_t vswsFormatIPv4(const uint8_t address[4], char* text, uint32_t size);

// Writes the IPv6 text (upper-case groups, the first longest run of at least
// two zero groups as "::", IPv4-mapped addresses as ::FFFF:a.b.c.d) into
// text, which holds kIPv6TextSize bytes. 0x80000000 for null arguments.
int32_t vswsFormatIPv6(const uint8_t address[16], char* text);

} // namespace Quillet::VCOM
