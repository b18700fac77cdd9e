// Writes the pcap files the dissector test reads besides a real session:
// frames cut across TCP segments and frames sharing one, and a stream that
// mixes good frames with bytes that are no frame, a wrong header, an
// unknown key, a payload shorter than its count says and a frame the
// connection cut off; every key of the message catalogue with a payload of
// its layout, in both directions; a link on another port whose frames show
// every header field, PeerInfo's values, meter levels per channel and texts
// with bytes that the trace escapes; and a link on a third port whose
// console sends first a frame that only the module sends on a working link.
// Usage: kx_capture_fixtures DIR. It writes DIR/split.pcap, DIR/bad.pcap
// and DIR/keys.pcap with DIR/keys.expected (the frames it holds), all on
// port 49344; DIR/split-other-port.pcap, split.pcap's stream on port 50557;
// DIR/other-port.pcap (port 50555) and DIR/console-first.pcap (port 50556),
// each with a .trace file of its frames as kx-console's trace describes
// them.
#include <cstdio>
#include <string>
#include <vector>

#include "console/pcap_writer.h"
#include "protocol/frame_text.h"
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
        if (!Quillet::payloadHasShape(entry.shape, payload)) {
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

constexpr uint16_t kModulePort = 49344;
constexpr uint16_t kOtherModulePort = 50555;
constexpr uint16_t kConsoleFirstModulePort = 50556;
constexpr uint16_t kSplitModulePort = 50557;

bool write(const std::string& path, const std::vector<Segment>& segments, TcpClose close,
           uint16_t modulePort = kModulePort) {
    PcapWriter writer;
    std::string error;
    if (!writer.open(path, &error)) {
        std::fprintf(stderr, "kx_capture_fixtures: %s\n", error.c_str());
        return false;
    }
    const TcpEndpoint console{{127, 0, 0, 1}, 50123};
    const TcpEndpoint module{{127, 0, 0, 1}, modulePort};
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

// The link on another port, one frame per segment: the console's Hello
// and a KeyPress with the alternative change byte; the module's reply,
// PeerInfo with four different values, MeterLevels of 64 channels
// (channel i at level i, its second level 127 - i) and the stereo sides
// (11 and 33 left, 22 and 44 right), a recording time and a marker name
// with bytes and units that the trace escapes; the console's AddMarker.
std::vector<Segment> otherPortLink() {
    Bytes meters = {64};
    for (int i = 1; i <= 64; ++i)
        meters.push_back(static_cast<uint8_t>(i));
    for (int i = 1; i <= 64; ++i)
        meters.push_back(static_cast<uint8_t>(127 - i));
    meters.insert(meters.end(), {2, 11, 22, 33, 44});
    Bytes keyPress = frame(0x02, 0x40, 0x11);
    keyPress[2] = 0x30;
    // Café € "q"\ in Windows-1252: bytes of 0x80 and above, quotes and a
    // backslash, all of which the trace escapes.
    const Bytes recordingTime = {11, 'C', 'a', 'f', 0xE9, ' ', 0x80, ' ', '"', 'q', '"', '\\'};
    // A marker page of one entry: count 1, number 3, position "0:01", then
    // 15 name bytes, three per unit: 'C', 'a', 'f', U+00E9, U+20AC.
    const Bytes markerPage = join({{0, 1, 0, 3},
                                   {4, '0', ':', '0', '1'},
                                   {15, 'C', 0, 0, 'a', 0, 0, 'f', 0, 0},
                                   {0x69, 0x01, 0x00, 0x2C, 0x41, 0x00}});
    return {
        {true, frame(0x00, 0x00, 0x00)},
        {false, frame(0x00, 0x40, 0x00)},
        {false, frame(0x06, 0x00, 0x00, {5, 30, 7, 9})},
        {false, frame(0x03, 0x00, 0x00, meters)},
        {true, keyPress},
        {false, frame(0x05, 0x02, 0x00, recordingTime)},
        {false, frame(0x04, 0x00, 0x0F, markerPage)},
        {true, frame(0x04, 0x42, 0x21, {4, 'C', 'a', 'f', 0xE9})},
    };
}

// A console whose first frame is one that only the module sends on a
// working link (MeterLevels), then the module's HelloReply: the ends are
// told by the handshake, not by the first frame.
std::vector<Segment> consoleFirstLink() {
    return {
        {true, frame(0x03, 0x00, 0x00, {1, 100, 90, 1, 80, 70})},
        {false, frame(0x00, 0x40, 0x00)},
    };
}

// Each segment's frame as the trace line's direction and description.
std::string traceOf(const std::vector<Segment>& segments) {
    std::string out;
    for (const Segment& s : segments)
        out += (s.fromConsole ? "-> " : "<- ") +
               Quillet::describeFrame(s.bytes.data(), static_cast<uint32_t>(s.bytes.size())) + "\n";
    return out;
}

bool writeText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fputs(text.c_str(), file) < 0 || std::fclose(file) != 0) {
        std::fprintf(stderr, "kx_capture_fixtures: cannot write %s\n", path.c_str());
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
    const std::vector<Segment> otherPort = otherPortLink();
    const std::vector<Segment> consoleFirst = consoleFirstLink();
    return writeText(dir + "/keys.expected", expected) && writeText(dir + "/other-port.trace", traceOf(otherPort)) &&
                   writeText(dir + "/console-first.trace", traceOf(consoleFirst)) &&
                   write(dir + "/split.pcap", split, TcpClose::ByConsole) &&
                   write(dir + "/split-other-port.pcap", split, TcpClose::ByConsole, kSplitModulePort) &&
                   write(dir + "/bad.pcap", bad, TcpClose::ByModule) &&
                   write(dir + "/keys.pcap", {{true, keys}, {false, keys}}, TcpClose::ByConsole) &&
                   write(dir + "/other-port.pcap", otherPort, TcpClose::ByConsole, kOtherModulePort) &&
                   write(dir + "/console-first.pcap", consoleFirst, TcpClose::ByConsole, kConsoleFirstModulePort)
               ? 0
               : 1;
}
