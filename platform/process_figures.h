// What a process holds right now: threads, open descriptors (handles on
// Windows) and memory. For tests that check that a module leaves nothing
// behind over many loads, and that a program's use stays bounded.
#pragma once
#include <cstdint>

namespace Quillet::platform {

struct ProcessFigures {
    uint32_t threads = 0;
    // Open file descriptors on Linux; open kernel handles on Windows.
    uint32_t descriptors = 0;
    // Resident memory (the working set on Windows).
    uint64_t memoryBytes = 0;
};

// The figures of the process with that identifier (0: the calling
// process). False when the process cannot be inspected.
bool processFigures(uint32_t processId, ProcessFigures* figures);

} // namespace Quillet::platform
