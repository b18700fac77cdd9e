// The module's three exported entry points. No exception leaves them.
#include "module/class_registry.h"
#include "module/export.h"

extern "C" {

KX_EXPORT Quillet::IPluginFactory* GetPluginFactory() {
    try {
        return Quillet::acquirePluginFactory();
    } catch (...) {
        return nullptr;
    }
}

KX_EXPORT bool InitDll() { return true; }

KX_EXPORT bool ExitDll() { return true; }

} // extern "C"
