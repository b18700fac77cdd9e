// kx_heap_counter.so: counts heap calls of a process started with
// LD_PRELOAD=kx_heap_counter.so and KX_HEAP_COUNT_FILE=PATH. The counts live
// in a shared mapping of that file (HeapCountRecord), so a reader sees them
// at any time without the process's help.
//
// A call counts for the module when one of the first frames of its stack
// lies in the module's code. The module is loaded with dlopen, so its code
// range is looked up after every dlopen (never inside an allocation, where
// the loader's lock may be held). free(NULL) is not a heap call and is not
// counted. With KX_HEAP_COUNT_TRACE=1 the stack of every call counted for
// the module goes to standard error, to find where it comes from.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "bench/heap_counter/heap_counter.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

using Quillet::Bench::HeapCall;
using Quillet::Bench::HeapCountRecord;

HeapCountRecord* gRecord = nullptr;
std::atomic<uintptr_t> gModuleLow{0};
std::atomic<uintptr_t> gModuleHigh{0};
thread_local bool tInside = false;
bool gTrace = false;

constexpr int kFramesLooked = 12;

struct RangeSearch {
    const char* name;
    uintptr_t low;
    uintptr_t high;
};

int findModule(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<RangeSearch*>(data);
    if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, search->name) == nullptr)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0)
            continue;
        const uintptr_t low = info->dlpi_addr + header.p_vaddr;
        const uintptr_t high = low + header.p_memsz;
        if (search->low == 0 || low < search->low)
            search->low = low;
        if (high > search->high)
            search->high = high;
    }
    return search->low != 0 ? 1 : 0;
}

void lookUpModule() {
    const char* name = std::getenv("KX_HEAP_COUNT_MODULE");
    RangeSearch search{name != nullptr && *name != '\0' ? name : "kx_extension", 0, 0};
    dl_iterate_phdr(findModule, &search);
    gModuleHigh.store(search.high);
    gModuleLow.store(search.low);
    if (gRecord != nullptr)
        gRecord->moduleFound = search.low != 0 ? 1 : 0;
}

bool calledFromModule() {
    const uintptr_t low = gModuleLow.load(std::memory_order_relaxed);
    const uintptr_t high = gModuleHigh.load(std::memory_order_relaxed);
    if (low == 0)
        return false;
    void* frames[kFramesLooked];
    const int n = backtrace(frames, kFramesLooked);
    for (int i = 0; i < n; ++i) {
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        if (address >= low && address < high) {
            if (gTrace) {
                static const char kHeading[] = "kx_heap_counter: a heap call from the module:\n";
                if (write(2, kHeading, sizeof kHeading - 1) < 0)
                    return true;
                backtrace_symbols_fd(frames, n, 2);
            }
            return true;
        }
    }
    return false;
}

void count(HeapCall kind) {
    if (gRecord == nullptr || tInside)
        return;
    tInside = true;
    __atomic_fetch_add(&gRecord->process[kind], 1, __ATOMIC_RELAXED);
    if (calledFromModule())
        __atomic_fetch_add(&gRecord->module[kind], 1, __ATOMIC_RELAXED);
    tInside = false;
}

__attribute__((constructor)) void openRecord() {
    const char* path = std::getenv("KX_HEAP_COUNT_FILE");
    if (path == nullptr || *path == '\0')
        return;
    const char* trace = std::getenv("KX_HEAP_COUNT_TRACE");
    gTrace = trace != nullptr && std::strcmp(trace, "1") == 0;
    // backtrace loads its unwinder on first use; do that here, not inside
    // the first counted call.
    void* frames[2];
    tInside = true;
    backtrace(frames, 2);
    tInside = false;
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    if (ftruncate(fd, sizeof(HeapCountRecord)) == 0) {
        void* mapping = mmap(nullptr, sizeof(HeapCountRecord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapping != MAP_FAILED) {
            gRecord = static_cast<HeapCountRecord*>(mapping);
            gRecord->magic = Quillet::Bench::kHeapCountMagic;
        }
    }
    close(fd);
    lookUpModule();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
    count(Quillet::Bench::kMalloc);
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t n, size_t size) {
    count(Quillet::Bench::kCalloc);
    return __libc_calloc(n, size);
}

__attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
    count(Quillet::Bench::kRealloc);
    return __libc_realloc(block, size);
}

__attribute__((visibility("default"))) void free(void* block) {
    if (block != nullptr)
        count(Quillet::Bench::kFree);
    __libc_free(block);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
    count(Quillet::Bench::kAligned);
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
    count(Quillet::Bench::kAligned);
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size) {
    count(Quillet::Bench::kAligned);
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr)
        return 12; // ENOMEM
    *out = block;
    return 0;
}

__attribute__((visibility("default"))) void* dlopen(const char* file, int mode) {
    using Open = void* (*)(const char*, int);
    static Open realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    void* handle = realOpen != nullptr ? realOpen(file, mode) : nullptr;
    if (handle != nullptr)
        lookUpModule();
    return handle;
}

__attribute__((visibility("default"))) int dlclose(void* handle) {
    using Close = int (*)(void*);
    static Close realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    // The module's code goes away: stop looking for it first.
    gModuleLow.store(0);
    gModuleHigh.store(0);
    const int result = realClose != nullptr ? realClose(handle) : -1;
    lookUpModule();
    return result;
}

} // extern "C"
