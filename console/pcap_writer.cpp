// PcapWriter: the file and packet headers, the TCP handshake, segments with
// their sequence and acknowledgement numbers, and the closing FIN or RST.
#include "console/pcap_writer.h"

namespace Quillet::Console {

namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4; // microsecond time stamps
constexpr uint32_t kSnapLength = 262144;
constexpr uint32_t kLinkTypeEthernet = 1;
constexpr size_t kEthernetHeader = 14;
constexpr size_t kIpHeader = 20;
constexpr size_t kTcpHeader = 20;
// The most payload one IPv4 packet carries with these headers.
constexpr size_t kMaxSegmentPayload = 65535 - kIpHeader - kTcpHeader;
constexpr uint16_t kWindow = 65535;

const uint8_t kConsoleMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const uint8_t kModuleMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

// The put helpers write in network byte order into space that must already exist; out is not
// grown.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value >> 8);
    out[at + 1] = static_cast<uint8_t>(value);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    put16(out, at, value >> 16);
    put16(out, at + 2, value & 0xFFFF);
}

// Pcap headers go out low byte first on any host, so the file starts D4 C3 B2 A1, and readers
// learn the byte order from that magic number.
void putLittle32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The ones' complement sum of 16-bit words, folded.
uint32_t sumWords(const uint8_t* data, size_t length, uint32_t sum) {
    // Carries pile up above bit 15 until finishChecksum folds them. The largest TCP part, 65515
    // bytes, has 32758 words of at most 0xFFFF, which still fits 32 bits.
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (length % 2 != 0)
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    return sum;
}

uint16_t finishChecksum(uint32_t sum) {
    // One fold can carry again, hence the loop: 0x2FFFE gives 0x10000, then 1, and the result is
    // 0xFFFE.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

} // namespace

// The payload must not exceed kMaxSegmentPayload, because the IP total length has 16 bits; data()
// cuts its runs to that size. A null payload is fine with length 0.
std::vector<uint8_t> buildTcpPacket(const TcpSegment& s, bool fromConsole) {
    const size_t tcpLength = kTcpHeader + s.payloadLength;
    // The zero fill matters: both checksum fields must read as zero while their sums are taken.
    std::vector<uint8_t> out(kEthernetHeader + kIpHeader + tcpLength, 0);
    const uint8_t* fromMac = fromConsole ? kConsoleMac : kModuleMac;
    const uint8_t* toMac = fromConsole ? kModuleMac : kConsoleMac;
    for (int i = 0; i < 6; ++i) {
        out[static_cast<size_t>(i)] = toMac[i];
        out[static_cast<size_t>(6 + i)] = fromMac[i];
    }
    put16(out, 12, 0x0800);

    const size_t ip = kEthernetHeader;
    out[ip] = 0x45; // version 4, 5 words
    put16(out, ip + 2, static_cast<uint32_t>(kIpHeader + tcpLength));
    put16(out, ip + 4, s.ipIdentification);
    put16(out, ip + 6, 0x4000); // do not fragment
    out[ip + 8] = 64;           // time to live
    out[ip + 9] = 6;            // TCP
    for (int i = 0; i < 4; ++i) {
        out[ip + 12 + static_cast<size_t>(i)] = s.from.address[i];
        out[ip + 16 + static_cast<size_t>(i)] = s.to.address[i];
    }
    // Comes after the other IP fields are set, since the sum covers the whole header.
    put16(out, ip + 10, finishChecksum(sumWords(out.data() + ip, kIpHeader, 0)));

    const size_t tcp = ip + kIpHeader;
    put16(out, tcp, s.from.port);
    put16(out, tcp + 2, s.to.port);
    put32(out, tcp + 4, s.sequence);
    put32(out, tcp + 8, s.acknowledgement);
    out[tcp + 12] = 5 << 4; // 5 words, no options
    out[tcp + 13] = s.flags;
    put16(out, tcp + 14, kWindow);
    for (size_t i = 0; i < s.payloadLength; ++i)
        out[tcp + kTcpHeader + i] = s.payload[i];
    // Pseudo header: addresses, protocol, TCP length.
    uint32_t sum = sumWords(out.data() + ip + 12, 8, 0);
    // Protocol and length are added as plain numbers, which equals adding their 16-bit words.
    sum += 6 + static_cast<uint32_t>(tcpLength);
    // Header and payload must be complete here, as the sum runs over both and continues from the
    // pseudo header's.
    put16(out, tcp + 16, finishChecksum(sumWords(out.data() + tcp, tcpLength, sum)));
    return out;
}

// error must not be null: a failed header write stores its message there.
bool PcapWriter::open(const std::string& path, std::string* error) {
    if (!file_.open(path, error))
        return false;
    // Bytes 8 to 15, the time zone and accuracy fields, stay zero.
    uint8_t header[24] = {};
    putLittle32(header, kPcapMagic);
    header[4] = 2; // version 2.4
    header[6] = 4;
    putLittle32(header + 16, kSnapLength);
    putLittle32(header + 20, kLinkTypeEthernet);
    if (!file_.write(header, sizeof header)) {
        *error = "cannot write " + file_.temporaryPath();
        return false;
    }
    return true;
}

void PcapWriter::packet(bool fromConsole, uint8_t flags, const uint8_t* payload, size_t length, uint64_t timeUs) {
    // References, so that advancing the sender's numbers below changes the writer's own state.
    Side& from = fromConsole ? console_ : module_;
    Side& to = fromConsole ? module_ : console_;
    TcpSegment s;
    s.from = from.endpoint;
    s.to = to.endpoint;
    s.sequence = from.next;
    // The other side's next number acknowledges all it has sent so far. The opening SYN has no ACK
    // flag and carries 0.
    s.acknowledgement = (flags & kTcpAck) != 0 ? to.next : 0;
    s.flags = flags;
    s.ipIdentification = from.ipId++;
    s.payload = payload;
    s.payloadLength = length;
    const std::vector<uint8_t> bytes = buildTcpPacket(s, fromConsole);
    uint8_t record[16];
    // Time is split into seconds and microseconds: 1500000 becomes 1 and 500000.
    putLittle32(record, static_cast<uint32_t>(timeUs / 1000000));
    putLittle32(record + 4, static_cast<uint32_t>(timeUs % 1000000));
    // Captured and original length are equal, because the largest frame, 65549 bytes, is below
    // kSnapLength.
    putLittle32(record + 8, static_cast<uint32_t>(bytes.size()));
    putLittle32(record + 12, static_cast<uint32_t>(bytes.size()));
    file_.write(record, sizeof record);
    file_.write(bytes.data(), bytes.size());
    ++packets_;
    // SYN and FIN take one sequence number each.
    from.next += static_cast<uint32_t>(length) + ((flags & (kTcpSyn | kTcpFin)) != 0 ? 1 : 0);
}

void PcapWriter::opened(const TcpEndpoint& console, const TcpEndpoint& module, uint64_t timeUs) {
    // A connection still open is ended with RST first, so that two streams never overlap.
    if (open_)
        closed(TcpClose::Reset, timeUs);
    ++streams_;
    // The stream count and the low 24 bits of the time make the first numbers differ between
    // streams. Stream 1 at time 5 starts at 0x10000005 for the console and 0x81000005 for the
    // module.
    console_ = Side{console, static_cast<uint32_t>(0x10000000u * streams_ + timeUs % 0x1000000), 0};
    module_ = Side{module, static_cast<uint32_t>(0x80000000u + 0x01000000u * streams_ + timeUs % 0x1000000), 0};
    open_ = true;
    consoleFinished_ = false;
    // The order matters: each packet acknowledges what the one before it added to its sender's
    // number. A SYN at 1000 moves the console to 1001, which the module's SYN then acknowledges.
    packet(true, kTcpSyn, nullptr, 0, timeUs);
    packet(false, kTcpSyn | kTcpAck, nullptr, 0, timeUs);
    packet(true, kTcpAck, nullptr, 0, timeUs);
}

void PcapWriter::data(bool fromConsole, const uint8_t* bytes, size_t length, uint64_t timeUs) {
    if (!open_)
        return;
    // 70000 bytes become segments of 65495 and 4505 with the same time stamp; a length of 0 writes
    // nothing.
    for (size_t at = 0; at < length; at += kMaxSegmentPayload) {
        const size_t n = length - at < kMaxSegmentPayload ? length - at : kMaxSegmentPayload;
        packet(fromConsole, kTcpPsh | kTcpAck, bytes + at, n, timeUs);
    }
}

void PcapWriter::consoleFinished(uint64_t timeUs) {
    // The flag keeps the console's FIN from being written twice, also when closed() calls this
    // again.
    if (!open_ || consoleFinished_)
        return;
    consoleFinished_ = true;
    packet(true, kTcpFin | kTcpAck, nullptr, 0, timeUs);
    packet(false, kTcpAck, nullptr, 0, timeUs);
}

void PcapWriter::closed(TcpClose how, uint64_t timeUs) {
    if (!open_)
        return;
    if (how == TcpClose::Reset) {
        open_ = false;
        // RST takes no sequence number and gets no answer.
        packet(true, kTcpRst | kTcpAck, nullptr, 0, timeUs);
        return;
    }
    // Whoever closes first sends FIN, the other answers with its own.
    const bool consoleFirst = how == TcpClose::ByConsole || consoleFinished_;
    // A console that has already sent its FIN counts as first even when the module is reported as
    // closing, so no second FIN is written for it.
    if (consoleFirst) {
        // Must run while open_ is still true, or it would return without writing the FIN.
        consoleFinished(timeUs);
        open_ = false;
        packet(false, kTcpFin | kTcpAck, nullptr, 0, timeUs);
        packet(true, kTcpAck, nullptr, 0, timeUs);
    } else {
        open_ = false;
        packet(false, kTcpFin | kTcpAck, nullptr, 0, timeUs);
        packet(true, kTcpFin | kTcpAck, nullptr, 0, timeUs);
        packet(false, kTcpAck, nullptr, 0, timeUs);
    }
}

bool PcapWriter::finish(uint64_t timeUs, std::string* error) {
    // Does nothing when no connection is open. The closing packets have to be written before the
    // commit.
    closed(TcpClose::ByConsole, timeUs);
    return file_.commit(error);
}

} // namespace Quillet::Console
