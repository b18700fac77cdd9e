// The record that kx_heap_counter.so keeps in the file named by
// KX_HEAP_COUNT_FILE, shared with the benchmark that reads it: running
// totals of heap calls since the process started, for the whole process and
// for the calls made from inside the module (a return address of the call's
// stack inside the library whose file name holds KX_HEAP_COUNT_MODULE,
// "kx_extension" when unset).
#pragma once
#include <cstdint>

namespace Quillet::Bench {

enum HeapCall : uint32_t { kMalloc, kCalloc, kRealloc, kFree, kAligned, kHeapCallKinds };

inline constexpr const char* kHeapCallNames[kHeapCallKinds] = {"malloc", "calloc", "realloc", "free", "aligned"};
inline constexpr uint64_t kHeapCountMagic = 0x4b58484541503031ull; // "KXHEAP01"

struct HeapCountRecord {
    uint64_t magic;
    uint64_t moduleFound; // 1 once the module's code is known
    uint64_t process[kHeapCallKinds];
    uint64_t module[kHeapCallKinds];
};

} // namespace Quillet::Bench
