// FObject: reference counting, the interfaces every module object answers to,
// and the class identifier generated once while the module loads.
#include "base/fobject.h"
#include <cstring>

namespace Quillet {

namespace {

constexpr const char kFObjectName[] = "FObject";

FUID makeClassId() {
    FUID id;
    id.generate(); // on failure the identifier stays all zero
    return id;
}

// Generates the identifier while the module's static data is initialised,
// before any object exists.
[[maybe_unused]] const FUID& gClassIdAtLoad = FObject::classId();

} // namespace

const FUID& FObject::classId() {
    static const FUID id = makeClassId();
    return id;
}

FObject::FObject() : refCount_(1) {}

FObject::~FObject() = default;

tresult FObject::queryInterface(const uint8_t* interfaceId, void** object) {
    if (object == nullptr)
        return kInvalidArgument;
    if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, IDependent::iid.data()) ||
        classId().equals(interfaceId)) {
        addRef();
        *object = static_cast<IDependent*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32_t FObject::addRef() {
    // Taking a reference needs no ordering: the caller already holds one.
    return static_cast<uint32_t>(refCount_.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t FObject::release() {
    // acq_rel: our writes to the object happen before another thread's
    // destruction, and the destroying thread sees everyone else's writes.
    const int32_t before = refCount_.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
        // A count far from 0 keeps addRef/release pairs made by the
        // destructor from starting a second destruction.
        refCount_.store(kDestroyingCount, std::memory_order_relaxed);
        delete this;
        return 0;
    }
    return static_cast<uint32_t>(before - 1);
}

void FObject::update(FUnknown* /*changed*/, int32_t /*message*/) {}

bool FObject::hasClassName(const char* name) const { return isClassOrBase(name, false); }

const char* FObject::className() const { return kFObjectName; }

bool FObject::isClassOrBase(const char* name, bool /*includeBases*/) const {
    return name != nullptr && std::strcmp(name, kFObjectName) == 0;
}

void FObject::notifyChange(int32_t message) { changeNotified(message); }

void FObject::notifyChangeDeferred(int32_t message) { changeNotified(message); }

void FObject::changeNotified(int32_t /*message*/) {}

} // namespace Quillet
