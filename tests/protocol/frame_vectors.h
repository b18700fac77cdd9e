// Byte vectors of whole console frames, shared by the protocol tests and the
// seed corpus of the protocol fuzz target. Each vector says whether
// handleMessage accepts it and which hook (if any) it reaches.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace Quillet::testing_support::protocol_tests {

using Bytes = std::vector<uint8_t>;

// GCC 12 at -O3 takes the copy of an empty payload for a write through a
// null pointer; only this function is spared the warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#endif
// A frame with the standard header and the given key and payload.
inline Bytes frame(uint8_t category, uint8_t subCategory, uint8_t command, const Bytes& payload = {},
                   uint8_t change = 0x10) {
    // Eight bytes: the start byte, four bytes that identify the protocol with the change byte
    // among them, and the three-byte key. The payload therefore starts at index 8.
    const uint8_t header[] = {0xF0, 0x7D, change, 0x52, 0x26, category, subCategory, command};
    // The extra byte is for the end byte, so a frame without payload has 8 + 0 + 1 = 9 bytes.
    // Sizing the vector first lets the copies below write through plain iterators.
    Bytes out(sizeof header + payload.size() + 1);
    std::copy(std::begin(header), std::end(header), out.begin());
    // With an empty payload this copies nothing, and the end byte lands at index 8, right behind
    // the key.
    std::copy(payload.begin(), payload.end(), out.begin() + sizeof header);
    // The payload is not inspected, so an 0xF7 inside it would be placed in the frame unchanged.
    out.back() = 0xF7;
    return out;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The parentheses matter: braces would ask for a list of the two values instead of count copies of
// one byte.
inline Bytes repeated(uint8_t byte, size_t count) { return Bytes(count, byte); }

// Lets a payload be put together from short literals and long runs. In concat({{200},
// repeated(0x61, 200)}) the part {200} is one byte of value 200, here a text length, and not 200
// zero bytes, because braces pick the list constructor.
inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// One row of the table. The fields accepted and hook are independent: a frame may be accepted by
// its hook, refused by the hook it reached, or refused before any hook, and the last case has an
// empty hook name.
struct FrameVector {
    // Serves as a lookup key: the frame text test finds its expected line by it and counts the
    // matches. Labels have to stay unique, or that count no longer equals the number of expected
    // lines.
    std::string label;
    // The whole frame from start byte to end byte, or deliberately broken bytes in the framing
    // cases.
    Bytes bytes;
    bool accepted;    // result of handleMessage on the base handler
    std::string hook; // hook reached; empty when refused before any hook
    // In the rows below it equals the low bits of the sub-category: 0x44 is key 4 and 0x4C is key
    // 12, both with 0x40 added, while the lamp row uses 0x0B for 11 as it stands. Rows that leave
    // it out get -1.
    int control = -1; // for category-2 hooks
};

// The table is a function-local static, built on the first call and shared by later ones. As the
// function is inline, source files that include this header share one table within a program.
inline const std::vector<FrameVector>& frameVectors() {
    // Frames with a broken header or a missing end byte are written out in full, because frame()
    // puts in the usual bytes itself. The payload rows probe the length rules. A text that
    // promises 9 bytes with 2 present is refused, and a track list must hold exactly the entries
    // it counts. A colour table may count 3 and carry 2, but a cut entry is refused. Adding a row
    // adds a case to each test that walks the table, so its accepted and hook values must match
    // the base handler.
    static const std::vector<FrameVector> vectors = {
        // header and framing
        {"hello", {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x00, 0x00, 0x00, 0xF7}, true, "onHello"},
        {"hello-change-30", frame(0, 0, 0, {}, 0x30), true, "onHello"},
        {"hello-change-20", frame(0, 0, 0, {}, 0x20), false, ""},
        {"eight-bytes", {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x00, 0x00, 0xF7}, false, ""},
        {"hello-no-end", {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x00, 0x00, 0x00, 0x00}, false, ""},
        {"hello-with-payload", frame(0, 0, 0, {0x01, 0x02}), true, "onHello"},
        {"unknown-key", frame(0x07, 0x00, 0x00), false, ""},
        {"unknown-command", frame(0x00, 0x00, 0x01), false, ""},
        {"no-start", {0xF1, 0x7D, 0x10, 0x52, 0x26, 0x00, 0x00, 0x00, 0xF7}, false, ""},
        {"wrong-manufacturer", {0xF0, 0x7E, 0x10, 0x52, 0x26, 0x00, 0x00, 0x00, 0xF7}, false, ""},
        {"wrong-model-group", {0xF0, 0x7D, 0x10, 0x53, 0x26, 0x00, 0x00, 0x00, 0xF7}, false, ""},
        {"wrong-model", {0xF0, 0x7D, 0x10, 0x52, 0x27, 0x00, 0x00, 0x00, 0xF7}, false, ""},
        {"only-start", {0xF0}, false, ""},
        {"truncated-2", {0xF0, 0x7D}, false, ""},
        {"truncated-3", {0xF0, 0x7D, 0x10}, false, ""},
        {"truncated-4", {0xF0, 0x7D, 0x10, 0x52}, false, ""},
        {"truncated-5", {0xF0, 0x7D, 0x10, 0x52, 0x26}, false, ""},
        {"truncated-6", {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x00}, false, ""},
        {"truncated-7", {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x00, 0xF7}, false, ""},
        {"end-only-frame", {0xF7}, false, ""},
        // messages of the catalogue
        {"record-key", {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x40, 0x11, 0xF7}, true, "onKeyPress", 0},
        {"key-press-4", {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x02, 0x44, 0x11, 0xF7}, true, "onKeyPress", 4},
        {"lamp-on-11", frame(0x02, 0x0B, 0x11), true, "onLampOn", 11},
        {"key-release-12-with-payload", frame(0x02, 0x4C, 0x10, {0x05}), true, "onKeyRelease", 12},
        {"control-13", frame(0x02, 0x0D, 0x11), false, ""},
        {"channel-count-5", {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x01, 0x02, 0x00, 0x05, 0xF7}, true, "onChannelCount"},
        {"channel-count-two-bytes", frame(0x01, 0x02, 0x00, {0x05, 0x06}), false, "onChannelCount"},
        {"channel-count-empty", frame(0x01, 0x02, 0x00), false, "onChannelCount"},
        {"meter-levels-from-console", {0xF0, 0x7D, 0x10, 0x52, 0x26, 0x03, 0x00, 0x00, 0xF7}, false, "onMeterLevels"},
        {"meter-levels-well-formed", frame(0x03, 0x00, 0x00, {0x01, 0x10, 0x20, 0x01, 0x30, 0x40}), false,
         "onMeterLevels"},
        {"meter-request-100", frame(0x03, 0x40, 0x00, {0x00, 0x64}), true, "onMeterRequest"},
        {"meter-request-three-bytes", frame(0x03, 0x40, 0x00, {0x00, 0x64, 0x00}), false, "onMeterRequest"},
        {"time-display", frame(0x05, 0x00, 0x00, {0x02, 0x41, 0x42, 0x00, 0x14}), true, "onTimeDisplay"},
        {"time-display-short", frame(0x05, 0x00, 0x00, {0x02, 0x41, 0x42, 0x00}), false, "onTimeDisplay"},
        {"time-display-text-past-end", frame(0x05, 0x00, 0x00, {0x09, 0x41, 0x42}), false, "onTimeDisplay"},
        {"peer-info", frame(0x06, 0x00, 0x00, {0x00, 0x1E, 0x00, 0x00}), true, "onPeerInfo"},
        {"peer-info-three", frame(0x06, 0x00, 0x00, {0x00, 0x1E, 0x00}), false, "onPeerInfo"},
        {"add-marker", frame(0x04, 0x42, 0x21, {0x03, 0x41, 0x42, 0x43}), true, "onAddMarker"},
        {"add-marker-text-past-end", frame(0x04, 0x42, 0x21, {0x03, 0x41, 0x42}), false, "onAddMarker"},
        {"add-marker-long-text", frame(0x04, 0x42, 0x21, concat({{200}, repeated(0x61, 200)})), true, "onAddMarker"},
        {"recording-time", frame(0x05, 0x02, 0x00, {0x05, '1', ':', '0', '0', 0xE9}), true, "onRecordingTime"},
        {"locate-marker", frame(0x04, 0x41, 0x11, {0x01, 0x00}), true, "onLocateMarker"},
        {"current-marker-one-byte", frame(0x04, 0x01, 0x00, {0x01}), false, "onCurrentMarker"},
        {"numbered-title", frame(0x01, 0x03, 0x00, {0x00, 0x05, 0x02, 0x48, 0x69}), true, "onNumberedTitle"},
        {"numbered-title-short", frame(0x01, 0x03, 0x00, {0x00, 0x05}), false, "onNumberedTitle"},
        {"track-list", frame(0x01, 0x00, 0x00, {0x02, 0x05, 0x03, 0x01, 0x41, 0x06, 0x00, 0x00}), true, "onTrackList"},
        {"track-list-missing-entry", frame(0x01, 0x00, 0x00, {0x02, 0x05, 0x03, 0x01, 0x41}), false, "onTrackList"},
        {"track-list-long-name", frame(0x01, 0x00, 0x00, concat({{0x01, 0x00, 0x02, 200}, repeated(0x62, 200)})), true,
         "onTrackList"},
        {"colour-table-count-above-entries",
         frame(0x01, 0x01, 0x00,
               {0x03, 0x01, 0x01, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x7F, 0x00, 0x00}),
         true, "onColourTable"},
        {"colour-table-partial-entry", frame(0x01, 0x01, 0x00, {0x01, 0x01, 0x01, 0x7F}), false, "onColourTable"},
        {"marker-list-wide-page", frame(0x04, 0x00, 0x0F, {0x00, 0x01, 0x00, 0x02, 0x01, 0x31, 0x03, 0x41, 0x00, 0x00}),
         true, "onMarkerListWide"},
        {"marker-list-wide-count-above-entries",
         frame(0x04, 0x00, 0x0F, {0x00, 0x02, 0x00, 0x02, 0x01, 0x31, 0x03, 0x41, 0x00, 0x00}), false,
         "onMarkerListWide"},
        {"marker-list-wide-units-past-end", frame(0x04, 0x00, 0x0F, {0x00, 0x01, 0x00, 0x02, 0x00, 0x06, 0x41, 0x00}),
         false, "onMarkerListWide"},
        {"marker-list", frame(0x04, 0x00, 0x00, {0x00, 0x01, 0x00, 0x07, 0x01, 0x32, 0x02, 0x41, 0x42}), true,
         "onMarkerList"},
        {"marker-list-empty", frame(0x04, 0x00, 0x00, {0x00, 0x00}), true, "onMarkerList"},
        {"marker-list-no-count", frame(0x04, 0x00, 0x00, {0x00}), false, "onMarkerList"},
        {"marker-list-name-past-end", frame(0x04, 0x00, 0x00, {0x00, 0x01, 0x00, 0x07, 0x00, 0x04, 0x41}), false,
         "onMarkerList"},
    };
    // A reference to the static table stays valid until the program ends, so callers can iterate
    // without a copy.
    return vectors;
}

} // namespace Quillet::testing_support::protocol_tests
