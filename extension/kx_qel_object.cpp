// The extension as a component-model object: construction, identity and
// reference counting, and the class registry's creation function.
#include <new>

#include "base/guarded_call.h"
#include "base/host_lookup.h"
#include "extension/kx_qel.h"
#include "module/interfaces/module_classes.h"

namespace Quillet {

namespace {

// The count of an object under destruction.
constexpr int32_t kDestroyingCount = -1000;

} // namespace

KX_Qel::KX_Qel() = default;

KX_Qel::~KX_Qel() {
    // A host that releases the extension without terminate must not be left
    // with pointers to it: its receivers, its dependents, its storage
    // receiver and the connection service's handler entry go as terminate
    // takes them. Otherwise the host is not called, except to give back the
    // locator's reference; the queues and lists free themselves.
    if (bound_ || service != nullptr || project != nullptr)
        terminate();
    if (locator != nullptr) {
        IHostServiceLocator* held = locator;
        locator = nullptr;
        guardedCall([held] { held->release(); });
    }
}

tresult KX_Qel::queryInterface(const uint8_t* interfaceId, void** object) {
    if (object == nullptr)
        return kInvalidArgument;
    void* part = nullptr;
    if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, IPluginBase::iid.data()))
        part = static_cast<IPluginBase*>(this);
    else if (tuidEqual(interfaceId, IProjectNotification::iid.data()))
        part = static_cast<IProjectNotification*>(static_cast<IProjectNotification3*>(this));
    else if (tuidEqual(interfaceId, IProjectNotification2::iid.data()))
        part = static_cast<IProjectNotification2*>(static_cast<IProjectNotification3*>(this));
    else if (tuidEqual(interfaceId, IProjectNotification3::iid.data()))
        part = static_cast<IProjectNotification3*>(this);
    else if (tuidEqual(interfaceId, IIdleHandler::iid.data()))
        part = static_cast<IIdleHandler*>(this);
    else if (tuidEqual(interfaceId, IDependent::iid.data()))
        part = static_cast<IDependent*>(this);
    else if (tuidEqual(interfaceId, IProjectEditHook::iid.data()))
        part = static_cast<IProjectEditHook*>(this);
    *object = part;
    if (part == nullptr)
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32_t KX_Qel::addRef() { return static_cast<uint32_t>(referenceCount.fetch_add(1, std::memory_order_relaxed) + 1); }

uint32_t KX_Qel::release() {
    const int32_t remaining = referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        // The destructor's terminate holds a reference of its own for its
        // length: from here that pair cannot bring the count back to 0.
        referenceCount.store(kDestroyingCount, std::memory_order_relaxed);
        guardedCall([this] { delete this; });
        return 0;
    }
    return static_cast<uint32_t>(remaining);
}

void KX_Qel::reservedOperation1() {}
void KX_Qel::reservedOperation2() {}

FUnknown* createExtensionInstance(void*) {
    return guardedCall<FUnknown*>(nullptr, []() -> FUnknown* {
        KX_Qel* extension = new (std::nothrow) KX_Qel;
        return extension != nullptr ? static_cast<IPluginBase*>(extension) : nullptr;
    });
}

} // namespace Quillet
