// Calls that must not let an exception out: the host's calls into the module.
#pragma once

namespace Quillet {

// Runs body and swallows any exception: the host's calls into the module
// must never see one.
template <class Body>
void guardedCall(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// The same for a body with a result; fallback when it throws.
template <class Result, class Body>
Result guardedCall(Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

} // namespace Quillet
