// The class registry's creation function of the connection service.
#include <new>

#include "module/interfaces/module_classes.h"
#include "service/vcomplus.h"
#include "service/vcomplus_qel.h"

namespace Quillet {

FUnknown* createServiceInstance(void*) {
    try {
        serviceTrace("VComPlus_Qel::createInstance\n");
        VComPlus_Qel* service = new (std::nothrow) VComPlus_Qel;
        return service != nullptr ? static_cast<IPluginBase*>(service) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace Quillet
