// A heap for tests that takes its blocks from the process heap and counts
// what it hands out and gets back.
#pragma once
#include <cstdlib>
#include <string>

#include "vcom/heap_manager.h"

namespace Quillet::testing_support::vcom_tests {

class CountingHeap : public HLIB::IHeapManager {
public:
    const char* name() const override { return "CountingHeap"; }
    uint32_t limit() const override { return 0; }
    void* allocate(uint32_t size, bool log, const char* blockName) override {
        ++allocations;
        lastSize = size;
        lastLog = log;
        lastName = blockName != nullptr ? blockName : "";
        return std::malloc(size);
    }
    int32_t deallocate(void* block, bool log) override {
        if (block == nullptr) {
            return HLIB::kHeapFailed;
        }
        ++releases;
        lastLog = log;
        if (freeBlocks) {
            std::free(block);
        }
        return HLIB::kHeapOk;
    }

    bool freeBlocks = true; // false: count releases only (for blocks not from this heap)
    int allocations = 0;
    int releases = 0;
    uint32_t lastSize = 0;
    bool lastLog = false;
    std::string lastName;
};

// Registers a CountingHeap under a heap number for one test.
class RegisteredCountingHeap {
public:
    explicit RegisteredCountingHeap(uint8_t number) : number_(number) { HLIB::registerHeap(number_, &heap); }
    ~RegisteredCountingHeap() { HLIB::registerHeap(number_, nullptr); }
    RegisteredCountingHeap(const RegisteredCountingHeap&) = delete;
    RegisteredCountingHeap& operator=(const RegisteredCountingHeap&) = delete;
    CountingHeap heap;

private:
    uint8_t number_;
};

} // namespace Quillet::testing_support::vcom_tests
