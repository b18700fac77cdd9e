// HostUnknown: reference counting, and the list of live objects that reports
// what a module never released.
#include "host/host_object.h"
#include <cstdio>

namespace Quillet {

void LiveObjects::add(const HostUnknown* object) {
    std::lock_guard<std::mutex> guard(mutex_);
    objects_.insert(object);
}

void LiveObjects::remove(const HostUnknown* object) {
    std::lock_guard<std::mutex> guard(mutex_);
    objects_.erase(object);
}

size_t LiveObjects::count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return objects_.size();
}

std::vector<std::string> LiveObjects::describe() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> lines;
    // The lock is held while the objects are read: one being destroyed on another thread waits in
    // remove, so its description is still there.
    for (const HostUnknown* object : objects_)
        lines.push_back(object->description() + " (" + std::to_string(object->referenceCount()) + " references)");
    return lines;
}

HostUnknown::HostUnknown(std::shared_ptr<LiveObjects> live, std::string description)
    : live_(std::move(live)), description_(std::move(description)) {
    if (live_)
        live_->add(this);
}

HostUnknown::~HostUnknown() {
    if (live_)
        live_->remove(this);
}

uint32_t HostUnknown::retain() { return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_relaxed) + 1); }

uint32_t HostUnknown::drop() {
    // fetch_sub returns the old count, so the last holder sees 1 - 1 = 0. Acquire-release order
    // makes the writes of other threads before their drops visible to the thread that deletes.
    const int32_t remaining = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        delete this;
        return 0;
    }
    if (remaining < 0)
        std::fprintf(stderr, "host: %s released once too often\n", description_.c_str());
    return static_cast<uint32_t>(remaining);
}

tresult HostUnknown::query(const uint8_t* interfaceId, void** object) {
    if (!object)
        return kInvalidArgument;
    void* part = interfaceId ? interfacePart(interfaceId) : nullptr;
    if (!part) {
        *object = nullptr;
        return kNoInterface;
    }
    retain();
    *object = part;
    return kResultOk;
}

HostUnknown* hostObjectOf(FUnknown* object) {
    if (!object)
        return nullptr;
    void* part = nullptr;
    if (object->queryInterface(kHostObjectIid.data(), &part) != kResultOk || !part)
        return nullptr;
    auto* host = static_cast<HostUnknown*>(part);
    host->drop(); // borrowed: the caller's pointer keeps the object alive
    return host;
}

} // namespace Quillet
