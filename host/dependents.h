// The host's table of dependents: which IDependent hears of changes of
// which host object.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "base/idependent.h"
#include "host/host_object.h"

namespace Quillet {

class DependentRegistry {
public:
    DependentRegistry() = default;
    DependentRegistry(const DependentRegistry&) = delete;
    DependentRegistry& operator=(const DependentRegistry&) = delete;
    ~DependentRegistry() { dropAll(); }

    // IUpdateHandler's contract: 0; kResultFalse for a pair already
    // attached / not attached; kInvalidArgument for null or a foreign
    // object. An attached object is held with one reference.
    tresult attach(FUnknown* object, IDependent* dependent);
    tresult detach(FUnknown* object, IDependent* dependent);

    // Calls update(object, message) on every dependent attached to object
    // when the call begins and still attached when its turn comes, in the
    // order they were attached. Returns how many were called.
    int notify(HostUnknown& object, int32_t message);

    size_t dependentsOf(const HostUnknown& object) const;
    size_t size() const { return entries_.size(); }
    // One line per pair still attached.
    std::vector<std::string> describe() const;
    // Forgets every pair and releases the objects.
    void dropAll();

private:
    struct Entry {
        HostUnknown* object;
        IDependent* dependent;
    };
    bool attached(const HostUnknown* object, const IDependent* dependent) const;

    std::vector<Entry> entries_;
};

} // namespace Quillet
