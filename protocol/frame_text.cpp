// Writes each message's frame as a line: its name, then its payload decoded by
// shape (numbers, texts, lists, levels), cut after the first bytes.
#include "protocol/frame_text.h"

#include <cstdio>

#include "protocol/frame_format.h"
#include "protocol/list_readers.h"
#include "protocol/message_catalogue.h"
#include "protocol/value_encoding.h"

namespace Quillet {

namespace {

constexpr uint32_t kMaxBytesShown = 48;

void appendHex(std::string& out, const uint8_t* bytes, uint32_t length) {
    char buffer[4];
    const uint32_t shown = length < kMaxBytesShown ? length : kMaxBytesShown;
    for (uint32_t i = 0; i < shown; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        if (i > 0)
            out += ' ';
        out += buffer;
    }
    if (shown < length)
        out += " ... (" + std::to_string(length) + " bytes)";
}

void appendText(std::string& out, const char* text, int32_t length) {
    char buffer[8];
    out += '"';
    for (int32_t i = 0; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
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
void appendWideText(std::string& out, const char* units, int32_t byteLength) {
    char buffer[8];
    out += "u\"";
    for (int32_t i = 0; i + 1 < byteLength; i += 2) {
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

void appendNumber(std::string& out, const uint8_t* bytes) {
    out += std::to_string(readNumberMasked(bytes));
    if ((bytes[0] | bytes[1]) & 0x80) {
        out += " (bytes ";
        appendHex(out, bytes, 2);
        out += ')';
    }
}

// Reads the counted text at pos of a payload whose shape was checked.
void appendCountedText(std::string& out, const uint8_t* payload, uint32_t length, uint32_t& pos) {
    char text[kTextCapacity];
    int32_t textLength = 0;
    if (readCountedText(payload, length, pos, text, &textLength))
        appendText(out, text, textLength);
}

void appendEntryCount(std::string& out, size_t entries) {
    out += ' ' + std::to_string(entries) + (entries == 1 ? " entry" : " entries");
}

void appendLevels(std::string& out, const uint8_t* levels, uint32_t count) {
    out += " [";
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ' ';
        out += std::to_string(levels[i]);
    }
    out += ']';
}

template <class Queue, class Reader, class Describe>
void appendList(std::string& out, const uint8_t* payload, uint32_t length, Reader reader, Describe describe) {
    Queue entries;
    reader(payload, length, &entries);
    appendEntryCount(out, entries.size());
    for (const auto& entry : entries) {
        out += " {";
        describe(entry);
        out += '}';
    }
}

void appendPayload(std::string& out, const KeyEntry& entry, const uint8_t* payload, uint32_t length) {
    uint32_t pos = 0;
    switch (entry.shape) {
    case PayloadShape::None:
        break;
    case PayloadShape::SevenBitValue:
        out += ' ' + std::to_string(payload[0]);
        break;
    case PayloadShape::Number:
        out += ' ';
        appendNumber(out, payload);
        break;
    case PayloadShape::Text:
        out += ' ';
        appendCountedText(out, payload, length, pos);
        break;
    case PayloadShape::TextAndNumber:
        out += ' ';
        appendCountedText(out, payload, length, pos);
        out += ' ';
        appendNumber(out, payload + pos);
        break;
    case PayloadShape::PeerValues:
        for (uint32_t i = 0; i < 4; ++i)
            out += ' ' + std::to_string(payload[i]);
        break;
    case PayloadShape::NumberedTitle:
        out += ' ' + std::to_string(payload[0]) + ' ' + std::to_string(payload[1]) + ' ';
        pos = 2;
        appendCountedText(out, payload, length, pos);
        break;
    case PayloadShape::TrackList:
        appendList<TrackRequestQueue>(out, payload, length, TrackListReader, [&](const TrackRequest& r) {
            out += "track " + std::to_string(r.trackIndex) + ", colour " + std::to_string(r.colourIndex) + ", ";
            appendText(out, r.name, r.nameLength);
        });
        break;
    case PayloadShape::ColourTable:
        if (payload[0] != (length - 1) / 7)
            out += " count " + std::to_string(payload[0]) + ',';
        appendList<ColourEntryQueue>(out, payload, length, ColourTableReader, [&](const ColourEntry& e) {
            out += "index " + std::to_string(e.index) + ", rgb " + std::to_string(e.red) + ' ' +
                   std::to_string(e.green) + ' ' + std::to_string(e.blue);
        });
        break;
    case PayloadShape::MeterLevels: {
        const uint32_t count = payload[0];
        const uint32_t stereoCount = payload[1 + 2 * count];
        out += ' ' + std::to_string(count) + (count == 1 ? " channel" : " channels");
        appendLevels(out, payload + 1, count);
        appendLevels(out, payload + 1 + count, count);
        out += ", " + std::to_string(stereoCount) + " stereo";
        appendLevels(out, payload + 2 + 2 * count, stereoCount);
        appendLevels(out, payload + 2 + 2 * count + stereoCount, stereoCount);
        break;
    }
    case PayloadShape::MarkerList:
    case PayloadShape::MarkerListWide: {
        const bool wide = entry.shape == PayloadShape::MarkerListWide;
        appendList<MarkerRecordQueue>(out, payload, length, wide ? MarkerListWideReader : MarkerListReader,
                                      [&](const MarkerRecord& r) {
                                          out += "number " + std::to_string(r.number) + ", position ";
                                          appendText(out, r.positionText, r.positionTextLength);
                                          out += ", name ";
                                          if (wide)
                                              appendWideText(out, r.name, r.nameLength);
                                          else
                                              appendText(out, r.name, r.nameLength);
                                      });
        break;
    }
    }
}

} // namespace

std::string describeFrame(const uint8_t* data, uint32_t length) {
    std::string out;
    const FrameFault fault = checkFrame(data, length);
    if (fault != FrameFault::None) {
        out = std::string("not a frame (") + frameFaultText(fault) + ")";
        if (data != nullptr && length > 0) {
            out += ": ";
            appendHex(out, data, length);
        }
        return out;
    }
    const KeyEntry* entry = findKey(frameKey(data));
    if (entry == nullptr) {
        out = "unknown key ";
        appendHex(out, data + 5, 3);
        return out;
    }
    out = entry->name;
    if (isControlMessage(entry->message))
        out += ' ' + std::to_string(static_cast<int>(entry->control)) + ' ' + controlName(entry->control);

    const uint8_t* payload = data + kHeaderLength;
    const uint32_t payloadLength = length - kEmptyFrameLength;
    if (entry->shape == PayloadShape::None) {
        if (payloadLength > 0) {
            out += " (payload ignored: ";
            appendHex(out, payload, payloadLength);
            out += ')';
        }
    } else if (!payloadHasShape(entry->shape, payload, payloadLength)) {
        out += " malformed payload:";
        if (payloadLength > 0) {
            out += ' ';
            appendHex(out, payload, payloadLength);
        } else {
            out += " (none)";
        }
    } else {
        appendPayload(out, *entry, payload, payloadLength);
    }
    return out;
}

} // namespace Quillet
