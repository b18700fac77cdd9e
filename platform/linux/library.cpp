// Loading shared objects with the dynamic linker.
#include "platform/library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace Quillet::platform {

// All symbols are resolved at load time, so a missing dependency fails the
// open instead of a later call; the module's symbols stay private to it.
LibraryHandle libraryOpen(const char* path, std::string* error) {
    // dlopen(null) would give the main program, which is not a module.
    if (path == nullptr || *path == 0) {
        if (error != nullptr) {
            *error = "no module path given";
        }
        return nullptr;
    }
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error != nullptr) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "the module could not be loaded";
    }
    return static_cast<LibraryHandle>(handle);
}

void* librarySymbol(LibraryHandle library, const char* name) {
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(library, name);
}

bool libraryClose(LibraryHandle library) { return library != nullptr && dlclose(library) == 0; }

const char* libraryFileSuffix() { return ".so"; }

std::string executablePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
        return std::string();
    }
    return std::string(path, static_cast<size_t>(length));
}

} // namespace Quillet::platform
