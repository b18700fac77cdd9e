// A reference that a component holds on itself for the length of one of its
// entry points. A host may drop its last reference from inside a call that
// the component makes (a handler's call, a host service): the component then
// goes when its own entry point returns, not while that entry point still
// uses its members.
#pragma once

namespace Quillet {

// Adds a reference on construction and releases it on destruction; the
// release may destroy the object, so nothing may use it after the holder's
// scope ends.
template <class Object>
class EntryReference {
public:
    explicit EntryReference(Object& object) : object_(object) { object_.addRef(); }
    ~EntryReference() { object_.release(); }
    EntryReference(const EntryReference&) = delete;
    EntryReference& operator=(const EntryReference&) = delete;

private:
    Object& object_;
};

} // namespace Quillet
