// A small module for the host's loading tests: the three exports and a
// factory with a "Probe Service" (category TLiveService: accepts only the
// host "Torvik Live", runs ("Transport", "Start") on its first idle call),
// optionally a "Probe Refuser" (TLiveService, refuses every host) and a
// class of another category that the host must not create.
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include "module/interfaces/plugin_factory.h"
#include "module/export.h"
#include "module/interfaces/host_interfaces.h"

namespace Quillet::testing_support::host_tests {
namespace {

constexpr TuidBytes kProbeServiceId =
    makeTuid(0x51A0B001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01);
[[maybe_unused]] constexpr TuidBytes kProbeRefuserId =
    makeTuid(0x51A0B002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02);
constexpr TuidBytes kOtherClassId =
    makeTuid(0x51A0B003, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03);

// Gives null when there is no locator or the service is not found, so callers need a single test.
// T must be the interface that iid names, because the cast from void* is not checked. Callers
// release what they get.
template <class T>
T* lookup(IHostServiceLocator* locator, const TuidBytes& iid) {
    void* object = nullptr;
    if (!locator || locator->lookupService(iid.data(), &object) != kResultOk)
        return nullptr;
    return static_cast<T*>(object);
}

// Holds the counter for the classes below. It starts at one, so a new object already belongs to
// its creator and needs no addRef.
class Counted {
protected:
    uint32_t up() { return static_cast<uint32_t>(++count_); }
    // The derived type is passed in because this base has no virtual destructor: deleting through
    // Self runs the right one.
    template <class Self>
    uint32_t down(Self* self) {
        // The count is kept in a local, since the member is gone once the object has deleted
        // itself.
        const int32_t left = --count_;
        if (left == 0)
            delete self;
        return static_cast<uint32_t>(left);
    }

private:
    std::atomic<int32_t> count_{1};
};

class ProbeService final : public IPluginBase, public IIdleHandler, private Counted {
public:
    // The class has two interface bases at different addresses, so each pointer is cast to its
    // base before it is stored as void*. FUnknown is answered through IPluginBase, which gives the
    // same address on each query.
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, IPluginBase::iid.data()))
            *object = static_cast<IPluginBase*>(this);
        else if (tuidEqual(interfaceId, IIdleHandler::iid.data()))
            *object = static_cast<IIdleHandler*>(this);
        else {
            *object = nullptr;
            return kNoInterface;
        }
        up();
        return kResultOk;
    }
    uint32_t addRef() override { return up(); }
    uint32_t release() override { return down(this); }

    // Accepts the host only if it offers a locator and an identity and its product name matches
    // exactly. Any other outcome is kResultFalse.
    tresult initialize(FUnknown* context) override {
        void* object = nullptr;
        if (!context || context->queryInterface(IHostServiceLocator::iid.data(), &object) != kResultOk)
            return kResultFalse;
        // This reference is kept for later lookups and given back in terminate.
        locator_ = static_cast<IHostServiceLocator*>(object);
        if (locator_->queryInterface(IHostIdentity::iid.data(), &object) != kResultOk)
            return kResultFalse;
        auto* identity = static_cast<IHostIdentity*>(object);
        // The comparison is finished before identity is released, because the name is read through
        // that object.
        const bool accepted = std::strcmp(identity->productName(), "Torvik Live") == 0;
        identity->release();
        if (!accepted)
            return kResultFalse;
        // A host without an idle manager is still accepted. The service then simply does not
        // register for idle calls.
        if (auto* idle = lookup<IIdleManager>(locator_, IIdleManager::iid)) {
            idle->addIdleHandler(this);
            idle->release();
        }
        return kResultOk;
    }
    // The idle handler is removed first, because finding the idle manager needs the locator that
    // is released afterwards. With no locator both steps are skipped.
    tresult terminate() override {
        if (auto* idle = lookup<IIdleManager>(locator_, IIdleManager::iid)) {
            idle->removeIdleHandler(this);
            idle->release();
        }
        if (locator_)
            locator_->release();
        // With the pointer cleared, a later lookup returns null and a second terminate releases
        // nothing.
        locator_ = nullptr;
        return kResultOk;
    }
    void onIdle() override {
        if (started_)
            return;
        // Set before the command runs, so an idle call that arrives during executeCommand returns
        // at once. It also stays set when no command service is found, so there is no second try.
        started_ = true;
        if (auto* commands = lookup<ICommandService>(locator_, ICommandService::iid)) {
            commands->executeCommand("Transport", "Start");
            commands->release();
        }
    }

private:
    IHostServiceLocator* locator_ = nullptr;
    bool started_ = false;
};

// Can be created and queried like a real service. The refusal comes only from initialize, which
// ignores the host it is given.
class ProbeRefuser final : public IPluginBase, private Counted {
public:
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        if (!tuidEqual(interfaceId, FUnknown::iid.data()) && !tuidEqual(interfaceId, IPluginBase::iid.data())) {
            *object = nullptr;
            return kNoInterface;
        }
        *object = static_cast<IPluginBase*>(this);
        up();
        return kResultOk;
    }
    uint32_t addRef() override { return up(); }
    uint32_t release() override { return down(this); }
    tresult initialize(FUnknown*) override { return kResultFalse; }
    tresult terminate() override { return kResultOk; }
};

// When memory runs out, new (std::nothrow) gives null, the cast keeps it null, and
// createClassInstance reports kNoInterface.
FUnknown* createProbeService(void*) { return static_cast<IPluginBase*>(new (std::nothrow) ProbeService); }
[[maybe_unused]] FUnknown* createProbeRefuser(void*) {
    return static_cast<IPluginBase*>(new (std::nothrow) ProbeRefuser);
}
// Never created by the host: its category is not TLiveService.
FUnknown* createNothing(void*) { return nullptr; }

// One row of the class table. create returns an object with one reference for the caller, or null
// if there is none to give.
struct ProbeClass {
    const TuidBytes* id;
    const char* category;
    const char* name;
    FUnknown* (*create)(void*);
};

// The position in this table is the index the host uses. The foreign category stands first, so a
// host that takes class 0 without reading its category gets no object.
constexpr ProbeClass kClasses[] = {
    {&kOtherClassId, "Other", "Other Class", createNothing},
    {&kProbeServiceId, "TLiveService", "Probe Service", createProbeService},
#ifdef KX_PROBE_WITH_REFUSER
    {&kProbeRefuserId, "TLiveService", "Probe Refuser", createProbeRefuser},
#endif
};
// Computed from the table, so it is 2, or 3 with the refuser, without further edits.
constexpr int32_t kClassCount = static_cast<int32_t>(sizeof kClasses / sizeof kClasses[0]);

// The smallest factory a host can load: IPluginFactory only.
class ProbeFactory final : public IPluginFactory, private Counted {
public:
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        if (!tuidEqual(interfaceId, FUnknown::iid.data()) && !tuidEqual(interfaceId, IPluginFactory::iid.data())) {
            *object = nullptr;
            return kNoInterface;
        }
        *object = static_cast<IPluginFactory*>(this);
        up();
        return kResultOk;
    }
    uint32_t addRef() override { return up(); }
    uint32_t release() override { return down(this); }
    // A null record is accepted and nothing is written.
    tresult describeFactory(FactoryRecord* record) override {
        if (record) {
            *record = FactoryRecord{};
            // The record was cleared just before, so copying at most one byte less than the field
            // leaves a terminating zero.
            std::strncpy(record->vendor, "Probe", sizeof record->vendor - 1);
        }
        return kResultOk;
    }
    int32_t classCount() override { return kClassCount; }
    tresult describeClass(int32_t index, ClassRecord* record) override {
        // The checks come before any write, so a refused call leaves the caller's record alone.
        if (!record || index < 0 || index >= kClassCount)
            return kInvalidArgument;
        const ProbeClass& c = kClasses[index];
        *record = ClassRecord{};
        std::memcpy(record->classId, c.id->data(), 16);
        record->cardinality = 1;
        std::strncpy(record->category, c.category, sizeof record->category - 1);
        std::strncpy(record->name, c.name, sizeof record->name - 1);
        return kResultOk;
    }
    // The result pointer is cleared first, so the caller reads null on each path that fails.
    tresult createClassInstance(const uint8_t* classId, const uint8_t* interfaceId, void** object) override {
        *object = nullptr;
        for (const ProbeClass& c : kClasses) {
            if (!tuidEqual(classId, c.id->data()))
                continue;
            FUnknown* created = c.create(nullptr);
            if (!created)
                return kNoInterface;
            const tresult result = created->queryInterface(interfaceId, object);
            // Gives up the creation reference. After a successful query the caller holds the only
            // one left; after a refused query this release deletes the object.
            created->release();
            return result;
        }
        return kNoInterface;
    }
};

} // namespace
} // namespace Quillet::testing_support::host_tests

extern "C" {

KX_EXPORT Quillet::IPluginFactory* GetPluginFactory() {
    return new (std::nothrow) Quillet::testing_support::host_tests::ProbeFactory;
}

// The module has nothing to set up or tear down, so both entry points just report success.
KX_EXPORT bool InitDll() { return true; }
KX_EXPORT bool ExitDll() { return true; }

} // extern "C"
