// Process figures from the system's handle table, a thread snapshot and
// the process's memory counters.
#include "platform/process_figures.h"

#include "platform/win/windows_headers.h"

// The memory counters from kernel32 (K32GetProcessMemoryInfo), not psapi.dll.
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2
#endif
#include <psapi.h>
#include <tlhelp32.h>

#include <vector>

namespace Quillet::platform {

namespace {

// The extended handle table of NtQuerySystemInformation (class 64), whose
// entries name their process with a full-width identifier.
constexpr ULONG kExtendedHandleInformation = 64;
// countHandles takes this status to mean that the buffer was too small and tries again with a
// larger one; any other nonzero status ends the count.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// The system fills these bytes, so the order and width of the fields must stay as they are. In a
// 64-bit build an entry is 40 bytes: three fields of 8, then 4, 2, 2, 4 and 4. A changed field
// would shift every later entry and miscount.
struct HandleEntry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handleValue;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG handleAttributes;
    ULONG reserved;
};

struct HandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    // Stands for count entries that follow one another in the buffer; countHandles indexes past
    // the first.
    HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Counts the handles of the process in the system's table. Wine answers
// GetProcessHandleCount with 0 but keeps this table, so it works there too.
bool countHandles(DWORD processId, uint32_t* handles) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr)
        return false;
    const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")));
    if (query == nullptr)
        return false;
    // Elements of pointer size keep the buffer aligned for the table that is read from it.
    std::vector<ULONG_PTR> buffer(1u << 14);
    // The table can grow between two calls, so the size is doubled and the query repeated. The
    // twelfth and last try offers 2^14 * 2^11 = 2^25 elements.
    for (int attempt = 0; attempt < 12; ++attempt) {
        const ULONG bytes = static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR));
        ULONG needed = 0;
        const LONG status = query(kExtendedHandleInformation, buffer.data(), bytes, &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0)
            return false;
        const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
        uint32_t count = 0;
        for (ULONG_PTR i = 0; i < table->count; ++i)
            count += table->entries[i].processId == processId ? 1u : 0u;
        *handles = count;
        return true;
    }
    return false;
}

bool countThreads(DWORD processId, uint32_t* threads) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    uint32_t count = 0;
    // The snapshot holds the threads of the whole system, so the owner has to be compared for each
    // entry.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == processId)
            ++count;
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    *threads = count;
    return true;
}

} // namespace

bool processFigures(uint32_t processId, ProcessFigures* figures) {
    if (figures == nullptr)
        return false;
    // Zero stands for the calling process, but the handle table and the thread snapshot list real
    // identifiers.
    const DWORD id = processId == 0 ? GetCurrentProcessId() : static_cast<DWORD>(processId);
    HANDLE process =
        processId == 0 ? GetCurrentProcess() : OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (process == nullptr)
        return false;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    const bool measured = GetProcessMemoryInfo(process, &memory, sizeof memory) != 0;
    // Closed before the handles are counted: a caller that passes its own identifier would
    // otherwise find this handle in its figure. GetCurrentProcess gives a pseudo handle, which
    // needs no closing.
    if (processId != 0)
        CloseHandle(process);
    uint32_t handles = 0;
    uint32_t threads = 0;
    // Handles are counted before threads, so the snapshot's own handle is not among them. The
    // caller's structure is written only once all three measurements have succeeded.
    if (!measured || !countHandles(id, &handles) || !countThreads(id, &threads))
        return false;
    figures->descriptors = handles;
    figures->threads = threads;
    figures->memoryBytes = static_cast<uint64_t>(memory.WorkingSetSize);
    return true;
}

} // namespace Quillet::platform
