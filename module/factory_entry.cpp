// GetPluginFactory's work: the current factory, or a new one with both of
// the module's classes registered.
#include <new>
#include "module/class_registry.h"
#include "module/interfaces/module_classes.h"

namespace Quillet {

IPluginFactory* acquirePluginFactory() {
    if (CPluginFactory* current = currentPluginFactory()) {
        current->addRef();
        return current;
    }
    auto* factory = new (std::nothrow) CPluginFactory(moduleFactoryRecord());
    if (!factory)
        return nullptr;
    setCurrentPluginFactory(factory);
    factory->registerClass(extensionClassRecord(), &createExtensionInstance, nullptr);
    factory->registerClass(serviceClassRecord(), &createServiceInstance, nullptr);
    return factory;
}

} // namespace Quillet
