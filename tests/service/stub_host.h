// A host as small as the connection service needs: a context that answers
// IHostServiceLocator, whose lookupService answers IIdleManager. The test
// plays the host's main thread by calling idle().
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "module/interfaces/host_interfaces.h"

namespace Quillet::testing_support::service_tests {

class StubIdleManager final : public IIdleManager {
public:
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        if (object == nullptr) {
            return kInvalidArgument;
        }
        if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, IIdleManager::iid.data())) {
            *object = this;
            addRef();
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return static_cast<uint32_t>(++references); }
    uint32_t release() override { return static_cast<uint32_t>(--references); }

    tresult addIdleHandler(IIdleHandler* handler) override {
        handlers.push_back(handler);
        return kResultOk;
    }
    tresult removeIdleHandler(IIdleHandler* handler) override {
        // Drops every entry equal to handler, so one registered twice goes in one call. An unknown
        // handler changes nothing and still gets kResultOk.
        handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
        return kResultOk;
    }
    int64_t currentTime() override { return 0; }

    // One idle pass: every registered handler once.
    void idle() {
        // Iterates over a copy, since onIdle() may add or remove handlers and so invalidate
        // iterators into the live vector. A handler added during a pass is first called in the
        // next one.
        const std::vector<IIdleHandler*> current = handlers;
        for (IIdleHandler* handler : current) {
            handler->onIdle();
        }
    }

    int32_t references = 0; // held by the component, beyond the host's own
    std::vector<IIdleHandler*> handlers;
};

// The context and service locator in one object.
class StubHost final : public IHostServiceLocator {
public:
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        if (object == nullptr) {
            return kInvalidArgument;
        }
        // With offersLocator false the object still answers FUnknown, which gives a test a valid
        // context without services.
        if (tuidEqual(interfaceId, FUnknown::iid.data()) ||
            (offersLocator && tuidEqual(interfaceId, IHostServiceLocator::iid.data()))) {
            *object = this;
            addRef();
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return static_cast<uint32_t>(++references); }
    uint32_t release() override { return static_cast<uint32_t>(--references); }

    tresult lookupService(const uint8_t* serviceId, void** object) override {
        if (object == nullptr) {
            return kInvalidArgument;
        }
        if (offersIdleManager && tuidEqual(serviceId, IIdleManager::iid.data())) {
            // This reference belongs to the caller, who has to release it.
            idleManager.addRef();
            *object = &idleManager;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    void idle() { idleManager.idle(); }

    bool offersLocator = true;
    bool offersIdleManager = true;
    int32_t references = 0;
    StubIdleManager idleManager;
};

} // namespace Quillet::testing_support::service_tests
