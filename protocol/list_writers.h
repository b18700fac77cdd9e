// Writers of the list payloads and of the meter levels.
//
// The list writers page through a queue: they take records from its front
// while the next one fits, leave the first one that does not fit (and all
// behind it) queued for a later frame, and drop a record whose content
// cannot travel in its fields. Written and dropped records leave the queue.
// A writer always leaves the last byte of its capacity free for the frame's
// end byte; builders hand them kPayloadCapacity.
//
// Common contract: false when the queue, the output or written is null, or
// when the capacity cannot hold the count field and the end byte; otherwise
// *written is the payload length and the result is true.
#pragma once
#include <cstdint>
#include "protocol/records.h"

namespace Quillet {

// Count byte (entries written, at most 127 per page); entries of index,
// colour index & 0x7F, name length and the name bytes unchanged. A record
// does not fit when pos + name length + 3 >= capacity. Dropped: a track index
// outside 0..127, a name holding 0xF7.
bool TrackListWriter(TrackRequestQueue* queue, uint8_t* output, uint32_t capacity, uint32_t* written);

// Count byte (at most 127 per page); entries of index and the red, green and
// blue numbers. An entry does not fit when pos + 7 >= capacity. Dropped: an
// index outside 0..127, a component outside 0..0x3FFF.
bool ColourTableWriter(ColourEntryQueue* list, uint8_t* output, uint32_t capacity, uint32_t* written);

// Count (fourteen-bit); entries of marker number, position text and name,
// the bytes of both texts & 0x7F. A record does not fit when pos + name
// length + position-text length + 4 >= capacity. Dropped: a number outside
// 0..0x3FFF.
bool MarkerListWriter(MarkerRecordQueue* queue, uint8_t* output, uint32_t capacity, uint32_t* written);

// Count (fourteen-bit); entries of marker number, position text (bytes
// & 0x7F), w and the name's big-endian 16-bit units as wide units, at most
// 42 units. A record does not fit when pos + position-text length +
// min(3 * (name length / 2), 127) + 4 >= capacity. Dropped: a number outside
// 0..0x3FFF.
bool MarkerListWideWriter(MarkerRecordQueue* queue, uint8_t* output, uint32_t capacity, uint32_t* written);

// count, count levels, count second levels, stereo count, stereo count
// stereo levels, stereo count second stereo levels; each level its low 7
// bits. False when an array or the output is null, a count is outside
// 1..127, or a run would reach the capacity.
bool MeterLevelsWriter(const int32_t* levels, const int32_t* levels2, int32_t count, const int32_t* stereo,
                       const int32_t* stereo2, int32_t stereoCount, uint8_t* output, uint32_t capacity,
                       uint32_t* written);

// Most units of a name in one wide-list entry.
inline constexpr int32_t kMaxWideUnitsSent = 42;

} // namespace Quillet
