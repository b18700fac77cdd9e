// Helpers for the simulated host's tests: a component made in-process that
// records every host call it gets, a counting dependent, and typed service
// lookups.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "base/finterfaceptr.h"
#include "host/host_text.h"
#include "host/simulated_host.h"

namespace Quillet::testing_support::host_tests {

// Gives the tests a host whose clock they move by hand, typed access to its services, and fakes
// that record what the host does. A FakeComponent takes the locator in initialize, registers
// itself with the managers found through it, and then logs the calls that arrive. Its terminate
// undoes the registrations and lets go of the locator last. The component is reference counted and
// deletes itself at zero, so a test that reads it after the host's release needs a reference of
// its own, which FakeHandle keeps. CountingDependent ignores reference counting and belongs to the
// test.
inline HostOptions manualOptions() {
    HostOptions options;
    options.manualClock = true;
    return options;
}

// The host's service for T, with the reference the lookup gave.
template <class T>
FInterfacePtr<T> lookup(SimulatedHost& host) {
    FInterfacePtr<T> service;
    // The context is cast and not queried, so this relies on it being the locator interface
    // itself.
    auto* locator = static_cast<IHostServiceLocator*>(host.context());
    // The result code is dropped. A refused lookup shows up as an empty pointer, which callers
    // test instead.
    locator->lookupService(T::iid.data(), service.out());
    return service;
}

// A null object gives an empty pointer, so the result of a failed findMember can be passed
// straight in. On success the pointer owns its own reference.
template <class T>
FInterfacePtr<T> queryAs(FUnknown* object) {
    FInterfacePtr<T> result;
    if (object)
        object->queryInterface(T::iid.data(), result.out());
    return result;
}

inline std::string displayText(IHostParameter* p) {
    // Filled with zeros, so the text is empty if the parameter writes nothing. The 128 passed on
    // is a count of char16_t units, not bytes.
    char16_t buffer[128] = {};
    p->displayText(buffer, 128);
    return utf16ToUtf8(buffer);
}

// Counts update calls per (object, message).
class CountingDependent : public IDependent {
public:
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, IDependent::iid.data())) {
            *object = static_cast<IDependent*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // The count is fixed, so neither queries nor releases affect the object's lifetime. A test
    // must detach it before it goes out of scope.
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    // Keeps the changed object's pointer without taking a reference, so entries in order can be
    // used only while the host keeps that object.
    void update(FUnknown* changed, int32_t message) override {
        ++counts[{changed, message}];
        order.push_back(changed);
    }
    // Uses find, so asking about a pair never seen gives 0 and adds no entry. Two kChanged updates
    // and one other message for an object give 2 here and 3 in total().
    int count(FUnknown* object, int32_t message = IDependent::kChanged) const {
        const auto it = counts.find({object, message});
        return it == counts.end() ? 0 : it->second;
    }
    int total() const { return static_cast<int>(order.size()); }

    std::map<std::pair<FUnknown*, int32_t>, int> counts;
    std::vector<FUnknown*> order;
};

// What a FakeComponent registers in initialize (and removes in terminate
// unless told to forget).
struct FakeSetup {
    bool refuse = false;
    bool idle = true;
    bool notifications = true;
    bool transport = true;
    bool forgetIdle = false;  // terminate leaves the idle handler registered
    bool keepLocator = false; // never releases the locator
    double pollInterval = 0.1;
};

// A component that logs every call the host makes on it, in order.
class FakeComponent final : public IPluginBase,
                            public IIdleHandler,
                            public IProjectNotification3,
                            public IProjectEditHook,
                            public IProjectStorageNotification,
                            public ITransportSlave,
                            public ITransportDisplay {
public:
    // The reference count starts at 1 and belongs to whoever created the component, until it is
    // passed to the host.
    explicit FakeComponent(FakeSetup setup = {}) : setup_(setup) {}

    // Each interface is reached through its own base, since their addresses differ. FUnknown is
    // answered through IPluginBase each time, which keeps the object's identity stable. The three
    // notification versions share one pointer. The display and slave interfaces are not answered
    // here; initialize passes them to the transport manager directly.
    tresult queryInterface(const uint8_t* interfaceId, void** object) override {
        void* part = nullptr;
        if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, IPluginBase::iid.data()))
            part = static_cast<IPluginBase*>(this);
        else if (tuidEqual(interfaceId, IIdleHandler::iid.data()))
            part = static_cast<IIdleHandler*>(this);
        else if (tuidEqual(interfaceId, IProjectNotification::iid.data()) ||
                 tuidEqual(interfaceId, IProjectNotification2::iid.data()) ||
                 tuidEqual(interfaceId, IProjectNotification3::iid.data()))
            part = static_cast<IProjectNotification3*>(this);
        else if (tuidEqual(interfaceId, IProjectEditHook::iid.data()))
            part = static_cast<IProjectEditHook*>(this);
        *object = part;
        // By now the output is already null, and no reference has been added for an unknown id.
        if (!part)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32_t addRef() override { return static_cast<uint32_t>(++count_); }
    uint32_t release() override {
        // The new count is kept in a local because no member may be touched after delete. The
        // atomic decrement lets just one caller see zero.
        const int32_t left = --count_;
        if (left == 0)
            delete this;
        return static_cast<uint32_t>(left);
    }

    tresult initialize(FUnknown* context) override {
        calls.push_back("initialize");
        // detach moves the query's reference into the raw pointer, so it stays held until
        // terminate releases it.
        locator_ = queryAs<IHostServiceLocator>(context).detach();
        if (setup_.refuse || !locator_)
            return kResultFalse;
        if (setup_.idle)
            withService<IIdleManager>([&](IIdleManager* m) { m->addIdleHandler(this); });
        // Registered through the IProjectNotification3 base, and removed in terminate through the
        // same cast, so the notifier is given the same address both times.
        if (setup_.notifications)
            withService<IProjectNotifier>(
                [&](IProjectNotifier* m) { m->addProjectNotification(static_cast<IProjectNotification3*>(this)); });
        if (setup_.transport)
            withService<ITransportManager>([&](ITransportManager* m) {
                m->addTransportDisplay(this);
                m->addTransportSlave(this);
            });
        return kResultOk;
    }
    tresult terminate() override {
        calls.push_back("terminate");
        // Apart from forgetIdle, the removals do not look at the setup flags, so they are also
        // attempted for things never registered.
        if (!setup_.forgetIdle)
            withService<IIdleManager>([&](IIdleManager* m) { m->removeIdleHandler(this); });
        withService<IProjectNotifier>(
            [&](IProjectNotifier* m) { m->removeProjectNotification(static_cast<IProjectNotification3*>(this)); });
        withService<ITransportManager>([&](ITransportManager* m) {
            m->removeTransportDisplay(this);
            m->removeTransportSlave(this);
        });
        // Must come after the removals, since they find their managers through the locator.
        // Clearing the pointer turns later lookups into no-ops. With keepLocator it stays set, and
        // a test can still reach it through locator().
        if (locator_ && !setup_.keepLocator) {
            locator_->release();
            locator_ = nullptr;
        }
        return kResultOk;
    }
    void onIdle() override {
        // Counted before the callback, because whileIdle may run a host command that enters onIdle
        // again.
        ++idleCalls;
        if (whileIdle)
            whileIdle();
    }

    void projectOpened(IHostProject* project) override {
        calls.push_back("projectOpened");
        openProject = project;
    }
    void projectClosed(IHostProject*) override {
        calls.push_back("projectClosed");
        openProject = nullptr;
    }
    void projectActivated(IHostProject*) override { calls.push_back("projectActivated"); }
    void projectDeactivated(IHostProject*) override { calls.push_back("projectDeactivated"); }
    tresult canCloseProject(IHostProject*) override {
        calls.push_back("canCloseProject");
        return keepProjectOpen ? kResultFalse : kResultOk;
    }
    void projectSaved(IHostProject*) override { calls.push_back("projectSaved"); }
    void projectChanged(IHostProject*, int32_t kind) override {
        calls.push_back("projectChanged " + std::to_string(kind));
    }
    tresult editPerformed(IHostEdit* edit) override {
        calls.push_back("editPerformed");
        editedObjects.push_back(edit->editedObject());
        return kResultOk;
    }
    void projectStored(IHostProject*) override { calls.push_back("projectStored"); }

    void transportStateChanged(int32_t state) override {
        calls.push_back("transportStateChanged " + std::to_string(state));
    }
    void scheduleTimeReport() override { timeReports.push_back(reportClock ? *reportClock : 0); }
    void scheduleMarkerCheck() override { ++markerChecks; }
    void positionLocated(double seconds) override { calls.push_back("positionLocated " + formatSeconds(seconds)); }
    void cycleChanged(bool on) override { calls.push_back(std::string("cycleChanged ") + (on ? "1" : "0")); }
    double pollInterval() override { return setup_.pollInterval; }
    void displayTick() override { ++displayTicks; }

    IHostServiceLocator* locator() const { return locator_; }
    // Calls that name this word, in order.
    std::vector<std::string> callsStartingWith(const std::string& word) const {
        // Matches by prefix, so "projectChanged" finds "projectChanged 3", and "project" alone
        // would find all the project entries.
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.rfind(word, 0) == 0)
                found.push_back(call);
        return found;
    }

    // Idle calls, time reports, marker checks and display ticks are kept in their own members and
    // do not appear here.
    std::vector<std::string> calls;
    std::vector<FUnknown*> editedObjects;
    std::vector<int64_t> timeReports;
    const int64_t* reportClock = nullptr;
    IHostProject* openProject = nullptr;
    bool keepProjectOpen = false;
    int idleCalls = 0;
    // Runs inside each onIdle.
    std::function<void()> whileIdle;
    int displayTicks = 0;
    int markerChecks = 0;

private:
    // Holds the service only while f runs. If the locator is gone or the service is withheld, f is
    // skipped and no error is reported.
    template <class T, class F>
    void withService(F&& f) {
        FInterfacePtr<T> service;
        if (locator_ && locator_->lookupService(T::iid.data(), service.out()) == kResultOk)
            f(service.get());
    }

    FakeSetup setup_;
    // An owned reference in a raw pointer; terminate or, with keepLocator, the test has to release
    // it.
    IHostServiceLocator* locator_ = nullptr;
    std::atomic<int32_t> count_{1};
};

// Keeps a FakeComponent readable after the host has released it.
class FakeHandle {
public:
    // Adopts the reference the component is created with, and the destructor gives it back.
    explicit FakeHandle(FakeSetup setup = {}) : fake_(new FakeComponent(setup)) {}
    ~FakeHandle() { fake_->release(); }
    // A copy would release the same reference a second time.
    FakeHandle(const FakeHandle&) = delete;
    FakeHandle& operator=(const FakeHandle&) = delete;
    FakeComponent* operator->() const { return fake_; }
    FakeComponent* get() const { return fake_; }
    // Hands the host a reference of its own and runs the component.
    tresult runIn(SimulatedHost& host, const std::string& name = "Fake") {
        // addComponent takes over one reference, so one is added first. The count is then 2, and
        // the handle's own remains when the host lets go.
        fake_->addRef();
        return host.addComponent(static_cast<IPluginBase*>(fake_), name);
    }

private:
    FakeComponent* fake_;
};

} // namespace Quillet::testing_support::host_tests
