// Writes the console link's traffic as a standard pcap file (microsecond
// time stamps, Ethernet link type) that tcpdump, tshark and Wireshark open:
// each connection as a TCP stream between the link's real addresses and
// ports, opened by a handshake, every send and every receive as one segment
// with consistent sequence and acknowledgement numbers, closed by FIN or
// RST as the link ended. The operating system does not show a program its
// TCP sequence numbers or hardware addresses, so each stream starts from
// sequence numbers of its own and the Ethernet addresses are fixed,
// locally administered ones (console 02:00:00:00:00:01, module ...:02).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/capture_file.h"

namespace Quillet::Console {

struct TcpEndpoint {
    uint8_t address[4] = {};
    uint16_t port = 0;
};

// How a connection ended, seen from the console.
enum class TcpClose {
    ByConsole, // the console ended its side (FIN from the console first)
    ByModule,  // the module closed (FIN from the module first)
    Reset,     // the connection was reset or given up (RST)
};

// One Ethernet/IPv4/TCP packet with correct lengths and checksums.
struct TcpSegment {
    TcpEndpoint from;
    TcpEndpoint to;
    uint32_t sequence = 0;
    uint32_t acknowledgement = 0;
    uint8_t flags = 0; // kTcp* below
    uint16_t ipIdentification = 0;
    const uint8_t* payload = nullptr;
    size_t payloadLength = 0;
};
inline constexpr uint8_t kTcpFin = 0x01;
inline constexpr uint8_t kTcpSyn = 0x02;
inline constexpr uint8_t kTcpRst = 0x04;
inline constexpr uint8_t kTcpPsh = 0x08;
inline constexpr uint8_t kTcpAck = 0x10;

std::vector<uint8_t> buildTcpPacket(const TcpSegment& segment, bool fromConsole);

class PcapWriter {
public:
    // Creates FILE.part with the file header; see CaptureFile.
    bool open(const std::string& path, std::string* error);
    // A connection came up: handshake packets (SYN from the console).
    void opened(const TcpEndpoint& console, const TcpEndpoint& module, uint64_t timeUs);
    // Bytes that went out or came in on the open connection. Long runs are
    // cut into segments that fit an IPv4 packet.
    void data(bool fromConsole, const uint8_t* bytes, size_t length, uint64_t timeUs);
    // The console ended its sending side (FIN from the console); the
    // connection closes later.
    void consoleFinished(uint64_t timeUs);
    void closed(TcpClose how, uint64_t timeUs);
    // Ends an open connection as the console's own close and renames the
    // file into place.
    bool finish(uint64_t timeUs, std::string* error);

    bool failed() const { return file_.failed(); }
    uint64_t packets() const { return packets_; }

private:
    struct Side {
        TcpEndpoint endpoint;
        uint32_t next = 0; // sequence number of its next byte
        uint16_t ipId = 0;
    };
    void packet(bool fromConsole, uint8_t flags, const uint8_t* payload, size_t length, uint64_t timeUs);

    CaptureFile file_;
    bool open_ = false;
    bool consoleFinished_ = false; // its FIN is written
    Side console_;
    Side module_;
    uint32_t streams_ = 0;
    uint64_t packets_ = 0;
};

} // namespace Quillet::Console
