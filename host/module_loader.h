// Loading a module file the way the real host does: the file, its three
// exports, InitDll, the factory; and unloading it again.
#pragma once
#include <string>
#include "module/interfaces/plugin_factory.h"
#include "platform/library.h"

namespace Quillet {

struct LoadedModule {
    std::string path;
    platform::LibraryHandle library = nullptr; // null for a factory made in-process
    DllEntryFunction exitDll = nullptr;
    IPluginFactory* factory = nullptr; // one reference, the host's
};

// Loads path, finds GetPluginFactory, InitDll and ExitDll, calls InitDll and
// takes the factory. False with a reason in *error (the file is unloaded
// again): "cannot load module ...", "module ... lacks the export ...",
// "InitDll of ... failed", "module ... gives no class factory".
bool openModule(const std::string& path, LoadedModule* module, std::string* error);
// Releases the factory, calls ExitDll and unloads; safe on a module that
// was never opened.
void closeModule(LoadedModule* module);

} // namespace Quillet
