// Readers of the list payloads: track list, colour table and the two
// marker lists.
//
// A reader appends entries only when the whole payload is well formed: a
// malformed list gives false and leaves the target queue as it was. Texts
// follow the counted-text rule: at most 127 bytes are kept, every byte the
// count promises is consumed.
#pragma once
#include <cstdint>
#include <span>

#include "protocol/records.h"

namespace Quillet {

// Track list: count c (1 byte); c entries of track index (1 byte, whole),
// colour index (1 byte, whole) and name (counted text). Well formed when all
// c entries are present and end exactly at the end of the payload. False
// for a null payload, length 0 or a null queue.
bool TrackListReader(const uint8_t* payload, uint32_t length, TrackRequestQueue* queue);

// Colour table: count c (1 byte); up to c entries of index (1 byte, whole)
// and red, green, blue (fourteen-bit numbers, both bytes masked). Reading
// stops at c entries or when fewer than 7 bytes remain; well formed when it
// stopped exactly at the end of the payload, so a count above the entries
// present is accepted, but a count above 0 with no byte after it is not.
// False for a null payload, length 0 or a null list.
bool ColourTableReader(const uint8_t* payload, uint32_t length, ColourEntryQueue* list);

// Marker list: count (fourteen-bit, masked); entries of marker number
// (fourteen-bit, masked), position text and name (counted texts). Well
// formed when all entries are present and end exactly at the payload's end.
bool MarkerListReader(const uint8_t* payload, uint32_t length, MarkerRecordQueue* queue);

// Wide marker list: as the marker list, but the name is a byte w and w bytes
// of w / 3 wide units. The units are stored as big-endian 16-bit units, at
// most 63 of them (126 bytes); all w bytes are consumed.
bool MarkerListWideReader(const uint8_t* payload, uint32_t length, MarkerRecordQueue* queue);

// The same checks without storing anything; no bytes are not well formed.
bool isWellFormedTrackList(std::span<const uint8_t> payload);
bool isWellFormedColourTable(std::span<const uint8_t> payload);
bool isWellFormedMarkerList(std::span<const uint8_t> payload);
bool isWellFormedMarkerListWide(std::span<const uint8_t> payload);

inline constexpr int32_t kMaxWideNameUnits = 63;

} // namespace Quillet
