// FObject: the reference-counted base of the module's own objects that are
// handed to the host as interfaces.
#pragma once
#include <atomic>
#include <cstdint>
#include "base/fuid.h"
#include "base/idependent.h"

namespace Quillet {

// One table serves FUnknown, IDependent and FObject: a pointer to the object
// is also its FUnknown and IDependent pointer. The virtual operations below
// are declared in table order; do not reorder them.
class FObject : public IDependent {
public:
    // Count 1, held by the creator.
    FObject();
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;

    // Answers FUnknown, IDependent and the class's own identifier with this
    // object and one added reference (result 0); anything else, including a
    // null identifier, stores null and gives kNoInterface. object must not
    // be null (a null object gives kInvalidArgument).
    tresult queryInterface(const uint8_t* interfaceId, void** object) override;
    // Adds one reference; returns the new count.
    uint32_t addRef() override;
    // Drops one reference. The one that drops the last reference destroys the
    // object and returns 0; otherwise returns the new count.
    uint32_t release() override;
    // Does nothing here.
    void update(FUnknown* changed, int32_t message) override;

    virtual ~FObject();

    // isClassOrBase(name, false): matches the most derived class name only.
    virtual bool hasClassName(const char* name) const;
    // The class name, 8-bit, never null.
    virtual const char* className() const;
    // True when name (not null) equals this class's name byte for byte; with
    // includeBases also a base class's name. FObject has no base names.
    virtual bool isClassOrBase(const char* name, bool includeBases) const;
    // Both deliver at once to changeNotified: there is no deferred queue.
    virtual void notifyChange(int32_t message);
    virtual void notifyChangeDeferred(int32_t message);
    // Does nothing here; subclasses may react to their own notifications.
    virtual void changeNotified(int32_t message);

    // The class's own identifier, new for every load of the module (all zero
    // when the system could not generate one).
    static const FUID& classId();

    // The count as it stands (for diagnostics); -1000 while being destroyed.
    int32_t referenceCount() const { return refCount_.load(std::memory_order_relaxed); }

    static constexpr int32_t kDestroyingCount = -1000;

private:
    std::atomic<int32_t> refCount_;
};

} // namespace Quillet
