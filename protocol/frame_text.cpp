// Writes each message's frame as a line: its name, then its payload decoded by
// shape (numbers, texts, lists, levels), cut after the first bytes.
#include "protocol/frame_text.h"

#include <cstdio>
#include <span>

#include "protocol/byte_span.h"
#include "protocol/frame_format.h"
#include "protocol/list_readers.h"
#include "protocol/message_catalogue.h"
#include "protocol/value_encoding.h"

namespace Quillet {

namespace {

// Keeps the line readable for long frames: of 60 bytes, 48 are shown, followed by " ... (60
// bytes)".
constexpr uint32_t kMaxBytesShown = 48;

void appendHex(std::string& out, std::span<const uint8_t> bytes) {
    char buffer[4];
    const size_t shown = bytes.size() < kMaxBytesShown ? bytes.size() : kMaxBytesShown;
    for (size_t i = 0; i < shown; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        if (i > 0)
            out += ' ';
        out += buffer;
    }
    if (shown < bytes.size())
        out += " ... (" + std::to_string(bytes.size()) + " bytes)";
}

void appendText(std::string& out, std::span<const char> text) {
    char buffer[8];
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
            out += buffer;
        }
    }
    out += '"';
}

// A name held as big-endian 16-bit units.
void appendWideText(std::string& out, std::span<const char> units) {
    char buffer[8];
    out += "u\"";
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        const unsigned unit = (static_cast<uint8_t>(units[i]) << 8) | static_cast<uint8_t>(units[i + 1]);
        if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
            out += static_cast<char>(unit);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", unit);
            out += buffer;
        }
    }
    out += '"';
}

void appendNumber(std::string& out, std::span<const uint8_t, 2> bytes) {
    out += std::to_string(readNumberMasked(bytes.data()));
    if ((bytes[0] | bytes[1]) & 0x80) {
        out += " (bytes ";
        appendHex(out, bytes);
        out += ')';
    }
}

// Reads the counted text at pos of a payload whose shape was checked.
void appendCountedText(std::string& out, std::span<const uint8_t> payload, uint32_t& pos) {
    char text[kTextCapacity];
    int32_t textLength = 0;
    if (readCountedText(payload, pos, text, &textLength))
        appendText(out, recordText(text, textLength));
}

void appendEntryCount(std::string& out, size_t entries) {
    out += ' ' + std::to_string(entries) + (entries == 1 ? " entry" : " entries");
}

void appendLevels(std::string& out, std::span<const uint8_t> levels) {
    out += " [";
    for (size_t i = 0; i < levels.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += std::to_string(levels[i]);
    }
    out += ']';
}

template <class Queue, class Reader, class Describe>
void appendList(std::string& out, std::span<const uint8_t> payload, Reader reader, Describe describe) {
    Queue entries;
    reader(payload.data(), static_cast<uint32_t>(payload.size()), &entries);
    appendEntryCount(out, entries.size());
    for (const auto& entry : entries) {
        out += " {";
        describe(entry);
        out += '}';
    }
}

void appendPayload(std::string& out, const KeyEntry& entry, std::span<const uint8_t> payload) {
    uint32_t pos = 0;
    switch (entry.shape) {
    case PayloadShape::None:
        break;
    case PayloadShape::SevenBitValue:
        out += ' ' + std::to_string(payload[0]);
        break;
    case PayloadShape::Number:
        out += ' ';
        appendNumber(out, payload.first<2>());
        break;
    case PayloadShape::Text:
        out += ' ';
        appendCountedText(out, payload, pos);
        break;
    case PayloadShape::TextAndNumber:
        out += ' ';
        appendCountedText(out, payload, pos);
        out += ' ';
        appendNumber(out, payload.subspan(pos).first<2>());
        break;
    case PayloadShape::PeerValues:
        for (uint32_t i = 0; i < 4; ++i)
            out += ' ' + std::to_string(payload[i]);
        break;
    case PayloadShape::NumberedTitle:
        out += ' ' + std::to_string(payload[0]) + ' ' + std::to_string(payload[1]) + ' ';
        pos = 2;
        appendCountedText(out, payload, pos);
        break;
    case PayloadShape::TrackList:
        appendList<TrackRequestQueue>(out, payload, TrackListReader, [&](const TrackRequest& r) {
            out += "track " + std::to_string(r.trackIndex) + ", colour " + std::to_string(r.colourIndex) + ", ";
            appendText(out, recordText(r.name, r.nameLength));
        });
        break;
    case PayloadShape::ColourTable:
        if (payload[0] != (payload.size() - 1) / 7)
            out += " count " + std::to_string(payload[0]) + ',';
        appendList<ColourEntryQueue>(out, payload, ColourTableReader, [&](const ColourEntry& e) {
            out += "index " + std::to_string(e.index) + ", rgb " + std::to_string(e.red) + ' ' +
                   std::to_string(e.green) + ' ' + std::to_string(e.blue);
        });
        break;
    case PayloadShape::MeterLevels: {
        const uint32_t count = payload[0];
        const uint32_t stereoCount = payload[1 + 2 * count];
        out += ' ' + std::to_string(count) + (count == 1 ? " channel" : " channels");
        appendLevels(out, payload.subspan(1, count));
        appendLevels(out, payload.subspan(1 + count, count));
        out += ", " + std::to_string(stereoCount) + " stereo";
        appendLevels(out, payload.subspan(2 + 2 * count, stereoCount));
        appendLevels(out, payload.subspan(2 + 2 * count + stereoCount, stereoCount));
        break;
    }
    case PayloadShape::MarkerList:
    case PayloadShape::MarkerListWide: {
        const bool wide = entry.shape == PayloadShape::MarkerListWide;
        appendList<MarkerRecordQueue>(out, payload, wide ? MarkerListWideReader : MarkerListReader,
                                      [&](const MarkerRecord& r) {
                                          out += "number " + std::to_string(r.number) + ", position ";
                                          appendText(out, recordText(r.positionText, r.positionTextLength));
                                          out += ", name ";
                                          if (wide)
                                              appendWideText(out, recordText(r.name, r.nameLength));
                                          else
                                              appendText(out, recordText(r.name, r.nameLength));
                                      });
        break;
    }
    }
}

} // namespace

std::string describeFrame(const uint8_t* data, uint32_t length) {
    const std::span<const uint8_t> frame = byteSpan(data, length);
    std::string out;
    const FrameFault fault = checkFrame(frame);
    if (fault != FrameFault::None) {
        out = std::string("not a frame (") + frameFaultText(fault) + ")";
        if (!frame.empty()) {
            out += ": ";
            appendHex(out, frame);
        }
        return out;
    }
    const KeyEntry* entry = findKey(frameKey(frame.data()));
    if (entry == nullptr) {
        out = "unknown key ";
        appendHex(out, frame.subspan(5, 3));
        return out;
    }
    out = entry->name;
    if (isControlMessage(entry->message))
        out += ' ' + std::to_string(static_cast<int>(entry->control)) + ' ' + controlName(entry->control);

    const std::span<const uint8_t> payload = frame.subspan(kHeaderLength, frame.size() - kEmptyFrameLength);
    if (entry->shape == PayloadShape::None) {
        if (!payload.empty()) {
            out += " (payload ignored: ";
            appendHex(out, payload);
            out += ')';
        }
    } else if (!payloadHasShape(entry->shape, payload)) {
        out += " malformed payload:";
        if (!payload.empty()) {
            out += ' ';
            appendHex(out, payload);
        } else {
            out += " (none)";
        }
    } else {
        appendPayload(out, *entry, payload);
    }
    return out;
}

} // namespace Quillet
