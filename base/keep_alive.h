// KeepAlive: one reference of a counted object held for the length of a
// scope, and keptAliveCall, which runs one entry point of the object under
// it.
//
// A host may drop its last reference to a component from inside a call that
// the component is making to the host (a command that closes the component,
// a quit inside a modal dialog). Each entry point of the component holds a
// KeepAlive, so the component stays alive until its own call returns and is
// destroyed by the KeepAlive's release then. Nothing of the object may be
// touched once its KeepAlive has gone.
#pragma once
#include "base/guarded_call.h"

namespace Quillet {

// Counted: any type with addRef() and release(); release must not throw.
template <class Counted>
class KeepAlive {
public:
    // Adds one reference of object (null: holds nothing).
    explicit KeepAlive(Counted* object) noexcept : object_(object) {
        if (object_ != nullptr)
            object_->addRef();
    }
    // Releases it; the object may be gone afterwards.
    ~KeepAlive() {
        if (object_ != nullptr)
            object_->release();
    }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    Counted* object_;
};

// Runs body with one reference of object held, swallowing any exception
// (guardedCall). The caller must not touch object after it returns.
template <class Counted, class Body>
void keptAliveCall(Counted* object, Body&& body) noexcept {
    KeepAlive<Counted> keep(object);
    guardedCall(body);
}

// The same for a body with a result; fallback when it throws.
template <class Result, class Counted, class Body>
Result keptAliveCall(Counted* object, Result fallback, Body&& body) noexcept {
    KeepAlive<Counted> keep(object);
    return guardedCall<Result>(fallback, body);
}

} // namespace Quillet
