// Heap registry, GlobalHeapManager and tracked blocks.
#include "vcom/heap_manager.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vcom/heap_log_format.h"

namespace Quillet::HLIB {

namespace {

// Keeps a table of heap managers by number and hands out blocks that remember their heap.
// allocateWithHeader gets data plus header from the registered manager and returns the address
// behind the header; releaseTracked steps back, reads the heap number and calls whichever manager
// is registered there at that moment. A manager must therefore stay registered while its blocks
// are in use. Table entries and log switches are atomics, so lookups take no lock; the global
// heap's lock guards its line buffer.
struct Registry {
    explicit Registry(IHeapManager* global) {
        for (auto& entry : heaps) {
            entry.store(nullptr, std::memory_order_relaxed);
        }
        for (auto& entry : logSwitches) {
            entry.store(false, std::memory_order_relaxed);
        }
        heaps[0].store(global, std::memory_order_release);
    }
    std::atomic<IHeapManager*> heaps[kHeapCount];
    std::atomic<bool> logSwitches[kHeapCount];
};

// Built on first use; the GlobalHeapManager is made first, so it is
// destroyed last, at process exit.
Registry& registry() {
    static GlobalHeapManager global;
    static Registry instance(&global);
    return instance;
}

// The log shows addresses with %08X, which reads an unsigned, so the upper half of a 64-bit
// address is cut off.
uint32_t lowAddressBits(uintptr_t address) { return static_cast<uint32_t>(address & 0xFFFFFFFFu); }

// Allocates header + byteSize bytes and writes the header with lengthField.
void* allocateWithHeader(uint8_t heap, const char* blockName, uint32_t lengthField, uint64_t byteSize) {
    if (heap >= kHeapCount || lengthField == 0 || lengthField > kTrackedLengthMax) {
        return nullptr;
    }
    IHeapManager* manager = heapAt(heap);
    const uint64_t total = byteSize + kTrackedHeaderSize;
    if (manager == nullptr || total > 0xFFFFFFFFu) {
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(manager->allocate(static_cast<uint32_t>(total), logSwitch(heap), blockName));
    if (block == nullptr) {
        return nullptr;
    }
    block[0] = heap;
    block[1] = static_cast<uint8_t>(lengthField >> 16);
    block[2] = static_cast<uint8_t>(lengthField >> 8);
    block[3] = static_cast<uint8_t>(lengthField);
    std::memset(block + 4, 0, 4);
    return block + kTrackedHeaderSize;
}

} // namespace

// ---- GlobalHeapManager --------------------------------------------------------

const char* GlobalHeapManagerBase::name() const { return "GlobalHeapManager"; }

uint32_t GlobalHeapManagerBase::limit() const { return 0xFFFFFFFFu; }

GlobalHeapManager::GlobalHeapManager() : line_{} { platform::recursiveLockInit(lock_); }

GlobalHeapManager::~GlobalHeapManager() { platform::recursiveLockDestroy(lock_); }

void* GlobalHeapManager::allocate(uint32_t size, bool log, const char* blockName) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (log) {
        const int shownSize = static_cast<int>(size);
        if (block != nullptr) {
            this->log("     %s::new    > 0x%08X (%12d) = %s\n", name(),
                      lowAddressBits(reinterpret_cast<uintptr_t>(block)), shownSize, blockName);
        } else {
            this->log("[NG] %s::new    > NULL       (%12d) = %s\n", name(), shownSize, blockName);
        }
    }
    return block;
}

int32_t GlobalHeapManager::deallocate(void* block, bool log) {
    if (block == nullptr) {
        return kHeapFailed;
    }
    // The line is written before the block goes back, while its address is
    // still that of a live block.
    if (log) {
        this->log("     %s::delete > 0x%08X\n", name(), lowAddressBits(reinterpret_cast<uintptr_t>(block)));
    }
    std::free(block);
    return kHeapOk;
}

void GlobalHeapManager::log(const char* format, ...) {
    platform::recursiveLockEnter(lock_);
    va_list arguments;
    va_start(arguments, format);
    formatLogLine(line_, format, arguments);
    va_end(arguments);
    std::printf("%s", line_);
    std::fflush(stdout);
    platform::recursiveLockLeave(lock_);
}

// ---- Registry ---------------------------------------------------------------

IHeapManager* heapAt(uint8_t heap) {
    if (heap >= kHeapCount) {
        return nullptr;
    }
    // The acquire load pairs with the release store of the registration, so a thread that sees the
    // pointer also sees the manager fully built.
    return registry().heaps[heap].load(std::memory_order_acquire);
}

bool logSwitch(uint8_t heap) {
    // The range test must come first, as it keeps the index inside the array. Relaxed order is
    // enough because the switch only decides whether a line is written.
    return heap < kHeapCount && registry().logSwitches[heap].load(std::memory_order_relaxed);
}

void setLogSwitch(uint8_t heap, bool on) {
    if (heap < kHeapCount) {
        registry().logSwitches[heap].store(on, std::memory_order_relaxed);
    }
}

bool registerHeap(uint8_t heap, IHeapManager* manager) {
    if (heap == 0 || heap >= kHeapCount) {
        return false;
    }
    registry().heaps[heap].store(manager, std::memory_order_release);
    return true;
}

// ---- Tracked blocks ---------------------------------------------------------

void* allocateTracked(uint8_t heap, const char* blockName, uint32_t length) {
    void* data = allocateWithHeader(heap, blockName, length, length);
    if (data != nullptr) {
        std::memset(data, 0, length);
    }
    return data;
}

void* allocateTrackedArrayStorage(uint8_t heap, const char* blockName, uint32_t count, uint32_t elementSize) {
    if (elementSize == 0) {
        return nullptr;
    }
    return allocateWithHeader(heap, blockName, count, static_cast<uint64_t>(count) * elementSize);
}

int32_t releaseTracked(void* data) {
    if (data == nullptr) {
        return kHeapFailed;
    }
    // data must be exactly the pointer that was handed out; with any other address the heap number
    // would be read from unrelated bytes.
    uint8_t* block = static_cast<uint8_t*>(data) - kTrackedHeaderSize;
    const uint8_t heap = block[0];
    IHeapManager* manager = heapAt(heap);
    if (manager == nullptr) {
        return kHeapFailed;
    }
    return manager->deallocate(block, logSwitch(heap)) == kHeapOk ? kHeapOk : kHeapFailed;
}

uint32_t trackedLength(const void* data) {
    if (data == nullptr) {
        return 0;
    }
    const uint8_t* block = static_cast<const uint8_t*>(data) - kTrackedHeaderSize;
    return (static_cast<uint32_t>(block[1]) << 16) | (static_cast<uint32_t>(block[2]) << 8) | block[3];
}

} // namespace Quillet::HLIB
