// Writes the pcap files the dissector test reads besides a real session:
// frames cut across TCP segments and frames sharing one, and a stream that
// mixes good frames with bytes that are no frame, a wrong header, an
// unknown key, a payload shorter than its count says and a frame the
// connection cut off; and every key of the message catalogue with a payload
// of its layout, in both directions. Usage: kx_capture_fixtures DIR (writes
// DIR/split.pcap, DIR/bad.pcap, DIR/keys.pcap and DIR/keys.expected, the
// frames the last one holds; the console's port is 49344 in all).
#include <cstdio>
#include <string>
#include <vector>

#include "console/pcap_writer.h"
#include "protocol/message_catalogue.h"

using namespace Quillet::Console;

namespace {

using Bytes = std::vector<uint8_t>;

// GCC 12 at -O3 takes the insert of the payload behind the fixed header for
// a copy past its end or out of an empty one; only this function is spared
// those warnings.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
Bytes frame(uint8_t category, uint8_t sub, uint8_t command, const Bytes& payload = {}) {
    Bytes f = {0xF0, 0x7D, 0x10, 0x52, 0x26, category, sub, command};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0xF7);
    return f;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Bytes join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A marker page of `count` entries, long enough to span several segments.
Bytes markerPage(int count) {
    Bytes payload = {static_cast<uint8_t>(count >> 7), static_cast<uint8_t>(count & 0x7F)};
    for (int i = 0; i < count; ++i) {
        payload.push_back(0);
        payload.push_back(static_cast<uint8_t>(i));
        const std::string position = "0:0" + std::to_string(i % 10) + ":00.000";
        payload.push_back(static_cast<uint8_t>(position.size()));
        payload.insert(payload.end(), position.begin(), position.end());
        const std::string name = "Marker " + std::to_string(i);
        payload.push_back(static_cast<uint8_t>(3 * name.size()));
        for (char c : name) {
            payload.push_back(static_cast<uint8_t>(c));
            payload.push_back(0);
            payload.push_back(0);
        }
    }
    return frame(0x04, 0x00, 0x0F, payload);
}

// A payload of the layout: the smallest that shows each of its fields.
Bytes payloadOf(Quillet::PayloadShape shape) {
    using Quillet::PayloadShape;
    // clang-format off
    switch (shape) {
    case PayloadShape::None: return {};
    case PayloadShape::SevenBitValue: return {5};
    case PayloadShape::Number: return {0x01, 0x05};
    case PayloadShape::Text: return {2, 'a', 'b'};
    case PayloadShape::TextAndNumber: return {1, 'a', 0x00, 0x05};
    case PayloadShape::PeerValues: return {0, 30, 0, 0};
    case PayloadShape::NumberedTitle: return {0, 1, 1, 't'};
    case PayloadShape::TrackList: return {1, 0, 2, 1, 'x'};
    case PayloadShape::ColourTable: return {1, 0, 0x01, 0x7F, 0x00, 0x20, 0x00, 0x00};
    case PayloadShape::MeterLevels: return {1, 100, 90, 1, 80, 70};
    case PayloadShape::MarkerList: return {0, 1, 0, 2, 1, '1', 1, 'n'};
    case PayloadShape::MarkerListWide: return {0, 1, 0, 2, 1, '1', 3, 'n', 0, 0};
    }
    // clang-format on
    return {};
}

// GCC 12 at -O3 sees an overlapping copy of an impossible size in
// std::string's insert at position 0 (behind " " + text); only this
// function is spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Every key, each with its name as the dissector gives it ("KeyPress 0
// Record").
bool allKeys(Bytes* frames, std::string* names) {
    for (const Quillet::KeyEntry& entry : Quillet::kKeyTable) {
        const Bytes payload = payloadOf(entry.shape);
        if (!Quillet::payloadHasShape(entry.shape, payload.data(), static_cast<uint32_t>(payload.size()))) {
            std::fprintf(stderr, "kx_capture_fixtures: the payload for %s does not fit its layout\n", entry.name);
            return false;
        }
        const Bytes f = frame(entry.key.category, entry.key.subCategory, entry.key.command, payload);
        frames->insert(frames->end(), f.begin(), f.end());
        *names += entry.name;
        if (Quillet::isControlMessage(entry.message))
            *names += " " + std::to_string(static_cast<int>(entry.control)) + " " + Quillet::controlName(entry.control);
        *names += "\n";
    }
    return true;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

struct Segment {
    bool fromConsole;
    Bytes bytes;
};

bool write(const std::string& path, const std::vector<Segment>& segments, TcpClose close) {
    PcapWriter writer;
    std::string error;
    if (!writer.open(path, &error)) {
        std::fprintf(stderr, "kx_capture_fixtures: %s\n", error.c_str());
        return false;
    }
    const TcpEndpoint console{{127, 0, 0, 1}, 50123};
    const TcpEndpoint module{{127, 0, 0, 1}, 49344};
    uint64_t t = 1700000000000000ull;
    writer.opened(console, module, t);
    for (const Segment& s : segments) {
        t += 10000;
        writer.data(s.fromConsole, s.bytes.data(), s.bytes.size(), t);
    }
    writer.closed(close, t + 10000);
    if (!writer.finish(t + 20000, &error)) {
        std::fprintf(stderr, "kx_capture_fixtures: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kx_capture_fixtures DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];

    // Module -> console: TimeDisplay "ABC" 5 cut after its key; the rest of
    // it with LampOn 0 and LampOff 1 in one segment; an 80-entry marker page
    // in three segments. Console -> module: KeyPress 0 and Hello in one.
    const Bytes time = frame(0x05, 0x00, 0x00, {0x03, 'A', 'B', 'C', 0x00, 0x05});
    const Bytes page = markerPage(80);
    const size_t third = page.size() / 3;
    const std::vector<Segment> split = {
        {true, join({frame(0x02, 0x40, 0x11), frame(0x00, 0x00, 0x00)})},
        {false, Bytes(time.begin(), time.begin() + 8)},
        {false, join({Bytes(time.begin() + 8, time.end()), frame(0x02, 0x00, 0x11), frame(0x02, 0x01, 0x10)})},
        {false, Bytes(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(third))},
        {false, Bytes(page.begin() + static_cast<std::ptrdiff_t>(third),
                      page.begin() + static_cast<std::ptrdiff_t>(2 * third))},
        {false, join({Bytes(page.begin() + static_cast<std::ptrdiff_t>(2 * third), page.end()),
                      frame(0x04, 0x01, 0x00, {0x00, 0x02})})},
        {true, frame(0x04, 0x00, 0x01)},
    };

    // Module -> console: bytes before any frame, HelloReply, a RecordingTime
    // whose count says 5 with one byte there, a frame with a wrong change
    // byte, LampOn 2, an unknown key, a TimeDisplay cut short by a HelloReply
    // (one run to the receiver), a frame of 4096 bytes without an end
    // byte, LampOff 2 and, cut off by the close, the head of a TimeDisplay.
    // Console -> module: MeterRequest with one byte too few, the head of a
    // frame cut short by the next frame (KeyPress 2), a run ending in its
    // header, then Hello.
    Bytes tooLong = frame(0x05, 0x40, 0x11);
    tooLong.pop_back();
    tooLong.resize(4096, 0x41);
    const std::vector<Segment> bad = {
        {false, join({{0x01, 0x02, 0x03}, frame(0x00, 0x40, 0x00)})},
        {false, join({frame(0x05, 0x02, 0x00, {0x05, 'A'}), {0xF0, 0x7D, 0x11, 0x52, 0x26, 0x00, 0x40, 0x00, 0xF7}})},
        {false, join({frame(0x02, 0x02, 0x11), frame(0x07, 0x00, 0x00)})},
        {false, join({{0xF0, 0x7D, 0x10, 0x52, 0x26, 0x05, 0x00, 0x00, 0x0B, '0', ':'}, frame(0x00, 0x40, 0x00)})},
        {true, join({frame(0x03, 0x40, 0x00, {0x01}),
                     {0xF0, 0x7D, 0x10},
                     frame(0x02, 0x42, 0x11),
                     {0xF0, 0x7D, 0xF7},
                     frame(0x00, 0x00, 0x00)})},
        {false, join({tooLong, frame(0x02, 0x02, 0x10)})},
        {false, {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x05, 0x00}},
    };
    // Every key from the console, then every key from the module.
    Bytes keys;
    std::string names;
    if (!allKeys(&keys, &names))
        return 1;
    std::string expected;
    for (const char* arrow : {"-> ", "<- "}) {
        size_t begin = 0;
        for (size_t end = names.find('\n'); end != std::string::npos; begin = end + 1, end = names.find('\n', begin))
            expected += arrow + names.substr(begin, end - begin + 1);
    }
    std::FILE* list = std::fopen((dir + "/keys.expected").c_str(), "wb");
    if (list == nullptr || std::fputs(expected.c_str(), list) < 0 || std::fclose(list) != 0) {
        std::fprintf(stderr, "kx_capture_fixtures: cannot write %s/keys.expected\n", dir.c_str());
        return 1;
    }
    return write(dir + "/split.pcap", split, TcpClose::ByConsole) &&
                   write(dir + "/bad.pcap", bad, TcpClose::ByModule) &&
                   write(dir + "/keys.pcap", {{true, keys}, {false, keys}}, TcpClose::ByConsole)
               ? 0
               : 1;
}
