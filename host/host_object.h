// The reference-counted base of every object the simulated host hands to a
// module, with the bookkeeping that lets the host report objects a module
// never released.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "module/interfaces/funknown.h"

namespace Quillet {

class HostUnknown;

// The identifier by which the host recognises its own objects in pointers a
// module hands back; it answers with the HostUnknown part.
constexpr TuidBytes kHostObjectIid =
    makeTuid(0x7A3C0F01, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0xF1);

// The set of host objects alive. Shared by the objects, so an object that a
// module keeps past the host's end can still unregister itself.
class LiveObjects {
public:
    void add(const HostUnknown* object);
    void remove(const HostUnknown* object);
    size_t count() const;
    // One line per live object: its description and reference count.
    std::vector<std::string> describe() const;

private:
    mutable std::mutex mutex_;
    std::set<const HostUnknown*> objects_;
};

class HostUnknown {
public:
    HostUnknown(std::shared_ptr<LiveObjects> live, std::string description);
    HostUnknown(const HostUnknown&) = delete;
    HostUnknown& operator=(const HostUnknown&) = delete;
    virtual ~HostUnknown();

    // Atomic counting; the drop that reaches 0 destroys the object.
    uint32_t retain();
    uint32_t drop();
    int32_t referenceCount() const { return count_.load(std::memory_order_relaxed); }
    const std::string& description() const { return description_; }

    // The object's own FUnknown pointer (its first interface part).
    virtual FUnknown* unknown() = 0;
    // The interface part for interfaceId, without a reference, or null.
    virtual void* interfacePart(const uint8_t* interfaceId) = 0;
    // queryInterface: the part with one reference and 0, or null and
    // kNoInterface; kInvalidArgument when object is null.
    tresult query(const uint8_t* interfaceId, void** object);

protected:
    void setDescription(std::string description) { description_ = std::move(description); }

private:
    std::shared_ptr<LiveObjects> live_;
    std::string description_;
    std::atomic<int32_t> count_{1};
};

// The host object behind a pointer a module hands back; borrowed. Null for
// null and for objects that are not this host's.
HostUnknown* hostObjectOf(FUnknown* object);

template <class T>
T* hostCast(FUnknown* object) {
    return dynamic_cast<T*>(hostObjectOf(object));
}

// Implements FUnknown for the interfaces listed: each of them (and FUnknown,
// and kHostObjectIid) is answered by identifier. A new object has one
// reference, held by its creator.
template <class First, class... Rest>
class HostObject : public HostUnknown, public First, public Rest... {
public:
    using HostUnknown::HostUnknown;

    tresult queryInterface(const uint8_t* interfaceId, void** object) override { return query(interfaceId, object); }
    uint32_t addRef() override { return retain(); }
    uint32_t release() override { return drop(); }

    FUnknown* unknown() override { return static_cast<First*>(this); }
    void* interfacePart(const uint8_t* interfaceId) override {
        if (tuidEqual(interfaceId, FUnknown::iid.data()))
            return unknown();
        if (tuidEqual(interfaceId, kHostObjectIid.data()))
            return static_cast<HostUnknown*>(this);
        return findPart<First, Rest...>(interfaceId);
    }

private:
    template <class I>
    void* partIf(const uint8_t* interfaceId) {
        return tuidEqual(interfaceId, I::iid.data()) ? static_cast<void*>(static_cast<I*>(this)) : nullptr;
    }
    template <class... Is>
    void* findPart(const uint8_t* interfaceId) {
        void* part = nullptr;
        (void)((part = partIf<Is>(interfaceId)) || ...);
        return part;
    }
};

// Holds one reference of a host object; movable, releases at the end.
template <class T>
class HostRef {
public:
    HostRef() = default;
    // Takes over the creator's reference.
    static HostRef adopt(T* object) {
        HostRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static HostRef share(T* object) {
        if (object)
            object->retain();
        return adopt(object);
    }
    HostRef(const HostRef& other) : object_(other.object_) {
        if (object_)
            object_->retain();
    }
    HostRef& operator=(const HostRef& other) {
        HostRef copy(other);
        std::swap(object_, copy.object_);
        return *this;
    }
    HostRef(HostRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    HostRef& operator=(HostRef&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~HostRef() { reset(); }

    void reset() {
        if (T* object = object_) {
            object_ = nullptr;
            object->drop();
        }
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

template <class T, class... Args>
HostRef<T> makeHostObject(Args&&... args) {
    return HostRef<T>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace Quillet
