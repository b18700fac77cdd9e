// Stand-in for the console-link extension until it exists: a
// reference-counted object that answers FUnknown only.
#include <atomic>
#include <new>
#include "module/module_classes.h"

namespace Quillet {
namespace {

// Keeps itself alive by its own count: creation supplies the first reference, a successful query
// adds one, and the release that reaches zero deletes the object.
class PlaceholderObject final : public FUnknown {
public:
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        if (!object)
            return kInvalidArgument;
        if (tuidEqual(interfaceId, FUnknown::iid.data())) {
            addRef();
            *object = static_cast<FUnknown*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_relaxed) + 1); }
    uint32_t release() override {
        // Acquire-release order makes what other threads did before their release visible before
        // the delete; the local copy is needed because count_ no longer exists afterwards.
        const int32_t remaining = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0)
            delete this;
        return static_cast<uint32_t>(remaining);
    }

private:
    std::atomic<int32_t> count_{1};
};

} // namespace

// The context is ignored, and a failed allocation gives null instead of throwing.
FUnknown* createExtensionInstance(void*) { return new (std::nothrow) PlaceholderObject; }

} // namespace Quillet
