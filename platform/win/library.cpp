// Loading DLLs.
#include "platform/library.h"

#include <cstdio>
#include <cstring>

#include "platform/win/windows_headers.h"

namespace Quillet::platform {

namespace {
// Wraps LoadLibraryA, GetProcAddress and FreeLibrary behind an opaque handle that is the HMODULE
// itself, recast. A handle from libraryOpen serves librarySymbol until libraryClose gives it back;
// an address taken from it holds only while the module stays loaded. Failures come back as null or
// false, and libraryOpen alone puts the system's reason into words.
std::string describeError(DWORD code) {
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    // System messages end in a line break, which would split the one-line error text.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
        text[--length] = 0;
    }
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
    return length > 0 ? std::string(text) + " (" + number + ")" : std::string(number);
}
} // namespace

LibraryHandle libraryOpen(const char* path, std::string* error) {
    if (path == nullptr || *path == 0) {
        if (error != nullptr) {
            *error = "no module path given";
        }
        return nullptr;
    }
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr && error != nullptr) {
        *error = std::string(path) + ": " + describeError(GetLastError());
    }
    return reinterpret_cast<LibraryHandle>(module);
}

void* librarySymbol(LibraryHandle library, const char* name) {
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    const FARPROC procedure = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    void* address = nullptr;
    static_assert(sizeof procedure == sizeof address, "code and data addresses have one size");
    // The bits are copied because a function pointer has no portable cast to void*; an unknown
    // name stays null.
    std::memcpy(&address, &procedure, sizeof address);
    return address;
}

bool libraryClose(LibraryHandle library) {
    return library != nullptr && FreeLibrary(reinterpret_cast<HMODULE>(library)) != FALSE;
}

const char* libraryFileSuffix() { return ".dll"; }

// The ANSI form, as libraryOpen takes its path.
std::string executablePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::string();
        }
        // A length equal to the buffer size means the path was cut off, so the buffer doubles:
        // 260, 520 and on, giving up after 33280.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) {
            return std::string();
        }
        path.resize(path.size() * 2);
    }
}

} // namespace Quillet::platform
