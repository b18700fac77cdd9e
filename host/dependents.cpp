// DependentRegistry: attaching and detaching dependents, and telling them of a
// change to the object they watch.
#include "host/dependents.h"
#include <algorithm>
#include <cstdio>

namespace Quillet {

// Looks for the exact pair by linear search, comparing pointers. attach relies on it to turn away
// duplicates, and notify asks it again before each update call.
bool DependentRegistry::attached(const HostUnknown* object, const IDependent* dependent) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.object == object && e.dependent == dependent; });
}

// Each pair takes its own reference: two dependents on one object hold it twice. The duplicate
// test comes before retain, so a repeated attach adds no reference that detach would never give
// back. The dependent is stored as a plain pointer and not retained, so it must be detached before
// it is destroyed.
tresult DependentRegistry::attach(FUnknown* object, IDependent* dependent) {
    HostUnknown* host = hostObjectOf(object);
    if (!host || !dependent)
        return kInvalidArgument;
    if (attached(host, dependent))
        return kResultFalse;
    host->retain();
    entries_.push_back({host, dependent});
    return kResultOk;
}

tresult DependentRegistry::detach(FUnknown* object, IDependent* dependent) {
    HostUnknown* host = hostObjectOf(object);
    if (!host || !dependent)
        return kInvalidArgument;
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.object == host && e.dependent == dependent; });
    if (it == entries_.end())
        return kResultFalse;
    // The pair goes first, because drop may give up the last reference and the table must not
    // still point at the object then.
    entries_.erase(it);
    host->drop();
    return kResultOk;
}

int DependentRegistry::notify(HostUnknown& object, int32_t message) {
    // Works on a copy, since an update may attach or detach and so change entries_ during the
    // loop. Dependents attached meanwhile wait for the next notify.
    std::vector<IDependent*> dependents;
    for (const Entry& e : entries_)
        if (e.object == &object)
            dependents.push_back(e.dependent);
    if (dependents.empty())
        return 0;
    // A dependent may detach the last pair during its update.
    HostRef<HostUnknown> keep = HostRef<HostUnknown>::share(&object);
    int called = 0;
    for (IDependent* dependent : dependents) {
        // With A, B and C attached, if A's update detaches B, B is skipped and the result is 2.
        if (!attached(&object, dependent))
            continue;
        dependent->update(object.unknown(), message);
        ++called;
    }
    return called;
}

size_t DependentRegistry::dependentsOf(const HostUnknown& object) const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.object == &object; }));
}

std::vector<std::string> DependentRegistry::describe() const {
    std::vector<std::string> lines;
    for (const Entry& e : entries_) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<const void*>(e.dependent));
        lines.push_back("dependent " + std::string(address) + " on " + e.object->description());
    }
    return lines;
}

void DependentRegistry::dropAll() {
    std::vector<Entry> entries;
    // The table is emptied before the first drop, so a detach made while an object goes away finds
    // no pair and cannot drop it twice.
    entries.swap(entries_);
    for (const Entry& e : entries)
        e.object->drop();
}

} // namespace Quillet
