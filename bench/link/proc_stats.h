// Run time and context switches of a process (all its threads) from the
// kernel's /proc files (Linux).
#pragma once
#include <cstdint>
#include <string>

namespace Quillet::Bench {

struct ProcSample {
    int64_t atUs = 0;
    uint64_t runNs = 0;    // user + system, every thread (schedstat)
    uint64_t switches = 0; // voluntary + involuntary, every thread
    // The same of the network worker's thread (the task named "VSSOCK"),
    // which it counts once per wake-up; -1 when no task has that name.
    int64_t workerSwitches = -1;
};

ProcSample sampleProcess(uint32_t pid);
// The first process whose command name begins with comm (the wine server is
// "wineserver64" on 64-bit systems) and whose environment holds
// entry (NAME=VALUE); 0 when there is none.
uint32_t findProcess(const std::string& comm, const std::string& entry);

} // namespace Quillet::Bench
