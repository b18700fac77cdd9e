// Opens a module file, checks its exports, runs InitDll, takes its factory;
// closes it again in the reverse order.
#include "host/module_loader.h"
#include <array>

namespace Quillet {

// Turns a path into a LoadedModule in stages and undoes the finished stages when a later one
// fails. openModule fills *module only once the factory exists, so a failed call leaves the
// caller's struct untouched. closeModule walks the same fields backwards and nulls each pointer
// after use, so a second call does nothing.
bool openModule(const std::string& path, LoadedModule* module, std::string* error) {
    std::string reason;
    platform::LibraryHandle library = platform::libraryOpen(path.c_str(), &reason);
    if (!library) {
        *error = "cannot load module " + path + (reason.empty() ? std::string() : ": " + reason);
        return false;
    }
    constexpr std::array<const char*, 3> kExports{"GetPluginFactory", "InitDll", "ExitDll"};
    std::array<void*, 3> symbols{};
    for (size_t i = 0; i < kExports.size(); ++i) {
        symbols[i] = platform::librarySymbol(library, kExports[i]);
        if (!symbols[i]) {
            *error = "module " + path + " lacks the export " + kExports[i];
            platform::libraryClose(library);
            return false;
        }
    }
    // The indexes follow the order of kExports, so reordering the names means changing these three
    // casts as well.
    const auto getFactory = reinterpret_cast<GetPluginFactoryFunction>(symbols[0]);
    const auto initDll = reinterpret_cast<DllEntryFunction>(symbols[1]);
    const auto exitDll = reinterpret_cast<DllEntryFunction>(symbols[2]);
    if (!initDll()) {
        *error = "InitDll of " + path + " failed";
        platform::libraryClose(library);
        return false;
    }
    IPluginFactory* factory = getFactory();
    if (!factory) {
        *error = "module " + path + " gives no class factory";
        // InitDll has succeeded by now, so ExitDll balances it while the library is still loaded.
        exitDll();
        platform::libraryClose(library);
        return false;
    }
    module->path = path;
    module->library = library;
    module->exitDll = exitDll;
    module->factory = factory;
    return true;
}

void closeModule(LoadedModule* module) {
    if (module->factory) {
        // A factory from a library runs that library's code, so its release has to come before
        // ExitDll and the unload.
        module->factory->release();
        module->factory = nullptr;
    }
    if (module->exitDll) {
        module->exitDll();
        module->exitDll = nullptr;
    }
    if (module->library) {
        platform::libraryClose(module->library);
        module->library = nullptr;
    }
}

} // namespace Quillet
