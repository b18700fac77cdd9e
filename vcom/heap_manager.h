// The network library's memory layer: a registry of up to 32 heap managers
// (heap 0 is the GlobalHeapManager) and tracked blocks, whose 8-byte header
// names their heap and size, so that whoever holds a block can give it back
// without knowing where it came from.
//
// Tracked block layout: byte 0 heap number, bytes 1..3 the length
// (big-endian; bytes of a plain block, elements of an array), bytes 4..7
// zero, then the caller's data. Callers get a pointer to the data and must
// release it through releaseTracked / releaseTrackedArray.
#pragma once
#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/sync.h"

namespace Quillet::HLIB {

constexpr uint32_t kHeapCount = 32;
constexpr uint32_t kTrackedHeaderSize = 8;
constexpr uint32_t kTrackedLengthMax = 0xFFFFFF;
constexpr int32_t kHeapOk = 0;
constexpr int32_t kHeapFailed = static_cast<int32_t>(0x80000000u);

class IHeapManager {
public:
    virtual const char* name() const = 0;
    virtual uint32_t limit() const = 0;
    // size bytes, or null. With log set the heap writes a line naming blockName.
    virtual void* allocate(uint32_t size, bool log, const char* blockName) = 0;
    // kHeapOk, or kHeapFailed for a null block.
    virtual int32_t deallocate(void* block, bool log) = 0;
    virtual ~IHeapManager() = default;
};

class GlobalHeapManagerBase : public IHeapManager {
public:
    const char* name() const override;
    uint32_t limit() const override; // 0xFFFFFFFF
};

// The process heap with an optional allocation log on standard output.
class GlobalHeapManager : public GlobalHeapManagerBase {
public:
    GlobalHeapManager();
    ~GlobalHeapManager() override;
    GlobalHeapManager(const GlobalHeapManager&) = delete;
    GlobalHeapManager& operator=(const GlobalHeapManager&) = delete;

    void* allocate(uint32_t size, bool log, const char* blockName) override;
    int32_t deallocate(void* block, bool log) override;
    // Formats one line (at most 255 characters; %d %x %X %s %c %% with the
    // flags 0 and + and a width) and prints it; lines of different threads
    // do not mix.
    virtual void log(const char* format, ...);

private:
    platform::RecursiveLockStorage lock_;
    char line_[256];
};

// ---- Registry ---------------------------------------------------------------

// The heap registered under heap, or null (heap >= 32 or an empty entry).
IHeapManager* heapAt(uint8_t heap);
// Whether heap logs its allocations (all off unless switched on); false for
// heap >= 32.
bool logSwitch(uint8_t heap);
// Turns a heap's log on or off; nothing for heap >= 32.
void setLogSwitch(uint8_t heap, bool on);
// Registers manager under heap 1 .. 31 (null empties the entry). False for
// heap 0 (always the GlobalHeapManager) or heap >= 32. The manager must
// outlive every block it hands out.
bool registerHeap(uint8_t heap, IHeapManager* manager);

// ---- Tracked blocks ---------------------------------------------------------

// length zeroed bytes from heap, or null for an unknown heap, a length
// outside 1 .. 0xFFFFFF or a failed allocation.
void* allocateTracked(uint8_t heap, const char* blockName, uint32_t length);
// Gives a tracked block back to the heap its header names. kHeapFailed (and
// nothing released) for null or an unregistered heap.
int32_t releaseTracked(void* data);
// The length field of a tracked block's header (0 for null).
uint32_t trackedLength(const void* data);

// Storage for count elements of elementSize bytes with the header counting
// elements, not constructed; null under the rules of allocateTracked (with
// count for length) or when the total size does not fit 32 bits.
void* allocateTrackedArrayStorage(uint8_t heap, const char* blockName, uint32_t count, uint32_t elementSize);

// count value-initialised elements of T, or null as for the storage above.
template <class T>
T* allocateTrackedArray(uint8_t heap, const char* blockName, uint32_t count) {
    static_assert(alignof(T) <= kTrackedHeaderSize, "tracked data is 8-byte aligned");
    static_assert(std::is_nothrow_default_constructible_v<T>, "construction must not throw");
    void* storage = allocateTrackedArrayStorage(heap, blockName, count, sizeof(T));
    if (storage == nullptr) {
        return nullptr;
    }
    T* elements = static_cast<T*>(storage);
    for (uint32_t i = 0; i < count; ++i) {
        ::new (static_cast<void*>(elements + i)) T();
    }
    return elements;
}

// Destroys every element of a tracked array, then releases it. kHeapFailed
// (nothing destroyed or released) for null or an unregistered heap.
template <class T>
int32_t releaseTrackedArray(T* data) {
    if (data == nullptr) {
        return kHeapFailed;
    }
    const uint8_t heap = *(reinterpret_cast<const uint8_t*>(data) - kTrackedHeaderSize);
    if (heapAt(heap) == nullptr) {
        return kHeapFailed;
    }
    const uint32_t count = trackedLength(data);
    for (uint32_t i = 0; i < count; ++i) {
        data[i].~T();
    }
    return releaseTracked(data);
}

} // namespace Quillet::HLIB
