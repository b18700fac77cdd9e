// Asking the host for services and interfaces: each answer comes with its
// reference in an FInterfacePtr, which releases it.
#pragma once
#include "base/finterfaceptr.h"
#include "module/interfaces/host_interfaces.h"

namespace Quillet {

// The service T from the locator, with its reference in the holder; empty
// when the locator is null or the host does not offer the service.
template <class T>
FInterfacePtr<T> lookupHostService(IHostServiceLocator* locator) {
    FInterfacePtr<T> service;
    if (locator == nullptr)
        return service;
    void* found = nullptr;
    if (locator->lookupService(T::iid.data(), &found) == kResultOk && found != nullptr)
        service.adopt(static_cast<T*>(found));
    return service;
}

// The interface T of object, with its reference in the holder; empty for a
// null object or one that does not answer T.
template <class T>
FInterfacePtr<T> queryHostInterface(FUnknown* object) {
    FInterfacePtr<T> part;
    if (object == nullptr)
        return part;
    void* found = nullptr;
    if (object->queryInterface(T::iid.data(), &found) == kResultOk && found != nullptr)
        part.adopt(static_cast<T*>(found));
    return part;
}

} // namespace Quillet
