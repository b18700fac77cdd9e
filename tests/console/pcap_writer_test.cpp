// The pcap writer: packets with correct lengths and checksums, TCP streams
// whose sequence and acknowledgement numbers follow the bytes, and files
// that appear only when complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/capture_file.h"
#include "console/pcap_writer.h"

namespace Quillet::testing_support::console_tests {

using namespace Quillet::Console;

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Joins two bytes in network order, as the Ethernet, IP and TCP headers store them: 0x08 0x00
// gives 0x0800. The index is not checked, so callers must know that b reaches at + 1.
uint32_t be16(const Bytes& b, size_t at) { return static_cast<uint32_t>(b[at] << 8 | b[at + 1]); }
uint32_t be32(const Bytes& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
// The pcap file's own headers are read low byte first, unlike the packets inside them. The top
// byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t le32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The ones' complement sum over a range; a correct checksum makes it 0xFFFF.
uint32_t onesSum(const Bytes& b, size_t from, size_t length, uint32_t sum = 0) {
    // An odd length is padded with a zero byte: the 29 bytes of the TCP segment below end in 0xF7,
    // which is added as 0xF700.
    for (size_t i = 0; i < length; i += 2)
        sum += (static_cast<uint32_t>(b[from + i]) << 8) | (i + 1 < length ? b[from + i + 1] : 0);
    // Carries above 16 bits are added back in. One fold can carry again, hence the loop: 0x1FFFF
    // becomes 0x10000 and then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return sum;
}

struct Packet {
    uint32_t seconds, micros;
    Bytes bytes;
};

// Walks the records behind the 24-byte file header, each a 16-byte record header followed by its
// packet. The checks are EXPECT because an ASSERT cannot be used in a function that returns a
// value.
std::vector<Packet> readPcap(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(file.size(), 24u);
    // Finding the magic number in this byte order also shows that the timestamps' second half
    // counts microseconds.
    EXPECT_EQ(le32(file, 0), 0xA1B2C3D4u);
    EXPECT_EQ(le32(file, 20), 1u); // Ethernet
    std::vector<Packet> packets;
    for (size_t at = 24; at + 16 <= file.size();) {
        const uint32_t length = le32(file, at + 8);
        // The stored length and the length on the wire must agree: no packet was shortened for the
        // file.
        EXPECT_EQ(length, le32(file, at + 12));
        EXPECT_LE(at + 16 + length, file.size());
        packets.push_back(Packet{le32(file, at), le32(file, at + 4),
                                 Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 16),
                                       file.begin() + static_cast<std::ptrdiff_t>(at + 16 + length))});
        at += 16 + length;
    }
    return packets;
}

class PcapFiles : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, emptied first, so that files left by an aborted
    // run cannot satisfy the checks for existence.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kx-pcap-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST(TcpPacket, LengthsAndChecksumsAreRight) {
    const uint8_t payload[] = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x40, 0x11, 0xF7};
    TcpSegment s;
    s.from = TcpEndpoint{{127, 0, 0, 1}, 50123};
    s.to = TcpEndpoint{{10, 1, 2, 3}, 49344};
    s.sequence = 0x12345678;
    s.acknowledgement = 0x9ABCDEF0;
    s.flags = kTcpPsh | kTcpAck;
    s.payload = payload;
    s.payloadLength = sizeof payload;
    const Bytes p = buildTcpPacket(s, true);
    ASSERT_EQ(p.size(), 14u + 20 + 20 + sizeof payload);
    EXPECT_EQ(be16(p, 12), 0x0800u);
    // The IP length leaves out the 14 bytes of Ethernet header: 20 + 20 + 9 = 49 here, while the
    // packet has 63 bytes.
    EXPECT_EQ(be16(p, 16), 20u + 20 + sizeof payload); // IP total length
    EXPECT_EQ(onesSum(p, 14, 20), 0xFFFFu);
    EXPECT_EQ(be16(p, 34), 50123u);
    EXPECT_EQ(be16(p, 36), 49344u);
    EXPECT_EQ(be32(p, 38), 0x12345678u);
    EXPECT_EQ(be32(p, 42), 0x9ABCDEF0u);
    // The TCP header starts at 14 + 20 = 34 and its flags are 13 bytes further on.
    EXPECT_EQ(p[47], kTcpPsh | kTcpAck);
    // TCP over the pseudo header: addresses, protocol, length.
    const uint32_t pseudo = onesSum(p, 26, 8) + 6 + 20 + sizeof payload;
    // The pseudo sum takes both addresses from offset 26, then protocol 6 and the TCP length. It
    // is handed in as the starting value, so one pass covers pseudo header, TCP header and
    // payload.
    EXPECT_EQ(onesSum(p, 34, 20 + sizeof payload, pseudo), 0xFFFFu);
    EXPECT_EQ(Bytes(p.end() - sizeof payload, p.end()), Bytes(payload, payload + sizeof payload));
}

TEST_F(PcapFiles, AStreamFollowsItsBytesAndAppearsWhenFinished) {
    const fs::path path = dir / "link.pcap";
    PcapWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path.string(), &error)) << error;
    EXPECT_TRUE(fs::exists(path.string() + ".part"));
    EXPECT_FALSE(fs::exists(path));
    const TcpEndpoint console{{127, 0, 0, 1}, 50123};
    const TcpEndpoint module{{127, 0, 0, 1}, 49344};
    const Bytes hello = {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x00, 0x00, 0x00, 0xF7};
    const Bytes big(70000, 0x41); // more than one IPv4 packet holds
    writer.opened(console, module, 1'700'000'000'250'000ull);
    writer.data(true, hello.data(), hello.size(), 1'700'000'000'260'000ull);
    writer.data(false, big.data(), big.size(), 1'700'000'001'000'001ull);
    writer.consoleFinished(1'700'000'002'000'000ull);
    writer.closed(TcpClose::ByConsole, 1'700'000'002'000'100ull);
    ASSERT_TRUE(writer.finish(1'700'000'003'000'000ull, &error)) << error;
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path.string() + ".part"));

    const std::vector<Packet> packets = readPcap(path);
    // SYN, SYN-ACK, ACK; hello; the big run in two; FIN, ACK; FIN, ACK.
    ASSERT_EQ(packets.size(), 10u);
    EXPECT_EQ(packets[0].seconds, 1'700'000'000u);
    EXPECT_EQ(packets[0].micros, 250'000u);
    // Packet 4 opens the big run, whose time ends in 1'000'001 microseconds: one whole second
    // more, and 1 left over.
    EXPECT_EQ(packets[4].micros, 1u);
    // The sequence number each side must use next, which is also the acknowledgement the other
    // side must send.
    uint32_t next[2] = {0, 0}; // console, module
    const uint8_t expectedFlags[] = {
        kTcpSyn,           kTcpSyn | kTcpAck, kTcpAck, kTcpPsh | kTcpAck, kTcpPsh | kTcpAck,
        kTcpPsh | kTcpAck, kTcpFin | kTcpAck, kTcpAck, kTcpFin | kTcpAck, kTcpAck};
    size_t payloadFromModule = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& p = packets[i].bytes;
        const bool fromConsole = be16(p, 34) == 50123;
        const uint8_t flags = p[47];
        EXPECT_EQ(flags, expectedFlags[i]);
        // 54 is 14 + 20 + 20, so this holds only while the writer adds no IP or TCP options, not
        // even to a SYN.
        const size_t payload = p.size() - 54;
        EXPECT_EQ(onesSum(p, 14, 20), 0xFFFFu);
        const uint32_t seq = be32(p, 38);
        uint32_t& mine = next[fromConsole ? 0 : 1];
        // A SYN sets its side's starting number, so the test accepts whichever one the writer
        // picks.
        if ((flags & kTcpSyn) != 0)
            mine = seq;
        EXPECT_EQ(seq, mine);
        // The first SYN carries no acknowledgement, as the module's number is not known yet. From
        // then on a packet must acknowledge everything the other side has sent so far.
        if ((flags & kTcpAck) != 0) {
            EXPECT_EQ(be32(p, 42), next[fromConsole ? 1 : 0]);
        }
        // SYN and FIN use up one sequence number though they carry no data. A console SYN at S
        // makes the next S + 1, and the 9 bytes of hello make it S + 10.
        mine += static_cast<uint32_t>(payload) + ((flags & (kTcpSyn | kTcpFin)) != 0 ? 1 : 0);
        if (!fromConsole)
            payloadFromModule += payload;
    }
    EXPECT_EQ(payloadFromModule, big.size());
}

TEST_F(PcapFiles, AFileThatCannotBeWrittenIsRefusedAndACutShortOneKeepsItsTemporaryName) {
    PcapWriter writer;
    std::string error;
    const fs::path nowhere = dir / "no-such-folder" / "x.pcap";
    EXPECT_FALSE(writer.open(nowhere.string(), &error));
    // The message must name the temporary file, since that is the one the writer tries to create.
    EXPECT_NE(error.find("cannot write " + nowhere.string() + ".part"), std::string::npos) << error;

    const fs::path path = dir / "cut.syx";
    {
        // The inner scope destroys the file object before the checks, so that its two bytes have
        // reached the disk when the size is read.
        CaptureFile file;
        ASSERT_TRUE(file.open(path.string(), &error)) << error;
        const uint8_t frame[] = {0xF0, 0xF7};
        EXPECT_TRUE(file.write(frame, sizeof frame));
        // Never committed: the run ended before it was complete.
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path.string() + ".part"), 2u);
}

} // namespace
} // namespace Quillet::testing_support::console_tests
