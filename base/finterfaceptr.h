// FInterfacePtr: holds one interface reference and releases it when it goes
// out of scope (also when an exception passes). Whoever fills it supplies the
// reference: adopt() or the out-parameter of a queryInterface call.
#pragma once
#include <cstdint>
#include <utility>
#include "module/interfaces/funknown.h"

namespace Quillet {

template <class T>
class FInterfacePtr {
public:
    FInterfacePtr() = default;
    // Takes over one reference of p (no addRef); null holds nothing.
    explicit FInterfacePtr(T* p) : raw_(p) {}
    FInterfacePtr(const FInterfacePtr&) = delete;
    FInterfacePtr& operator=(const FInterfacePtr&) = delete;
    FInterfacePtr(FInterfacePtr&& other) noexcept : raw_(other.raw_) { other.raw_ = nullptr; }
    FInterfacePtr& operator=(FInterfacePtr&& other) noexcept {
        if (this != &other)
            adopt(other.detach());
        return *this;
    }
    ~FInterfacePtr() { reset(); }

    // The held interface or null; the reference stays with the holder.
    T* get() const { return static_cast<T*>(raw_); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return raw_ != nullptr; }

    // Releases the held reference (if any) and holds nothing.
    void reset() {
        if (T* p = get()) {
            raw_ = nullptr;
            p->release();
        }
    }
    // Releases the held reference and takes over one reference of p.
    void adopt(T* p) {
        T* old = get();
        raw_ = p;
        if (old)
            old->release();
    }
    // Gives the reference to the caller and holds nothing; null when empty.
    T* detach() {
        T* p = get();
        raw_ = nullptr;
        return p;
    }
    // Releases what is held and returns the slot for a call that stores an
    // interface with its reference, as queryInterface does:
    //   source->queryInterface(IFoo::iid.data(), foo.out())
    // The stored pointer must be a T* (queryInterface answers each
    // identifier with the matching interface part).
    void** out() {
        reset();
        return &raw_;
    }

    // Asks source for the interface with identifier iid. Null source gives
    // kInvalidArgument; the holder is empty unless the result is 0 (a
    // failing answer carries no reference, so nothing is released then).
    tresult queryFrom(FUnknown* source, const uint8_t* iid) {
        reset();
        if (source == nullptr)
            return kInvalidArgument;
        const tresult result = source->queryInterface(iid, out());
        if (result != kResultOk)
            raw_ = nullptr;
        return result;
    }
    // The same with T's own identifier (T::iid). Kept as written: clang-format 14
    // puts the body of a function with a requires clause on one line after it.
    // clang-format off
    tresult queryFrom(FUnknown* source)
        requires requires { T::iid.data(); }
    {
        return queryFrom(source, T::iid.data());
    }
    // clang-format on

private:
    // Kept as void* so that queryInterface can store into it directly.
    void* raw_ = nullptr;
};

} // namespace Quillet
