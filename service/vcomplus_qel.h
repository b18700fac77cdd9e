// VComPlus_Qel: the connection service as a host component. The host creates
// one, calls initialize with its context, calls onIdle again and again on its
// main thread and terminate at the end. The service owns the TCP server for
// the console (one connection at a time) and relays connection events and
// received bytes to the attached IVComPlusHandlers from within onIdle.
//
// Every call except wakeup comes on the host's main thread; the handler
// table, the start flag, the server and the scratch buffer have no lock.
// No exception leaves an interface operation.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/finterfaceptr.h"
#include "base/flock.h"
#include "module/interfaces/host_interfaces.h"
#include "service/ivcom_plus_handler.h"
#include "service/vcomplus_server.h"

namespace Quillet {

class VComPlus_Qel final : public IPluginBase, public IIdleHandler, public VComPlus_Server {
public:
    static constexpr int32_t kHandlerCount = 16;
    static constexpr uint32_t kMaxConnections = 1;
    // The reference count while the object is being destroyed.
    static constexpr int32_t kDestroyingCount = -1000;
    // Least time between two tries to open the listener.
    static constexpr uint64_t kStartRetryMs = 1000;

    // The single service of the process: set by the constructor, cleared by
    // the destructor. Handlers find the service through it.
    static VComPlus_Qel* instance;

    // The attached handlers; a null entry is free.
    IVComPlusHandler* handlers[kHandlerCount] = {};

    // Reference count 1, held by the creator.
    VComPlus_Qel();

    // FUnknown: FUnknown and IPluginBase give the object, IIdleHandler its
    // idle part; anything else null and kNoInterface.
    tresult queryInterface(const uint8_t* interfaceId, void** object) override;
    uint32_t addRef() override;
    // At 0 the object destroys itself (and, had terminate not run, first
    // does what terminate does). Each entry point below holds a reference
    // of its own while it runs, so a last release made inside a call that
    // the service makes destroys it only when that entry point returns.
    uint32_t release() override;

    // Registers the idle handler, sets up the system tables and starts the
    // network worker; the server is started by the next onIdle. Always 0.
    tresult initialize(FUnknown* context) override;
    // Closes every connection and the listener, stops the worker, releases
    // the system tables, detaches every handler and unregisters the idle
    // handler. 0. Called from inside the service's own onIdle (a handler's
    // call), it detaches the handlers and unregisters at once, and leaves
    // the closing of the network to the end of the outermost onIdle, whose
    // steps still use the server.
    tresult terminate() override;

    // While the start is pending: tries to open the listener (at most once
    // per kStartRetryMs, reading KX_CONSOLE_PORT and KX_CONSOLE_ALLOW each
    // time; the port stays closed while the allow list does not parse) and
    // nothing else. Afterwards: one processing step.
    // Nothing after terminate.
    void onIdle() override;

    bool lock() override;
    bool unlock() override;
    // Calls onReceiveData on every attached handler; false (no call) for
    // null data or a length of 0. Every handler gets every delivery once
    // and in the order they came, also when one of them lets the host run
    // the idle loop again inside its call: a delivery made by that nested
    // idle call reaches a handler only after the ones it is still owed.
    bool deliver(const uint8_t* data, uint32_t length, int32_t socketId, uint8_t connection) override;

    // Each relays to every attached handler, in table order, after handing
    // it the deliveries it is still owed.
    VCOM::VComResult onConnected(int32_t socketId, uint8_t connection) override;
    VCOM::VComResult onConnectionFailed(int32_t socketId, uint8_t connection, uint8_t reason) override;
    VCOM::VComResult onDisconnected(int32_t socketId, uint8_t connection) override;
    VCOM::VComResult onAccepted(int32_t socketId, uint8_t listenerConnection, uint8_t connection) override;
    VCOM::VComResult onReceived(int32_t socketId, uint8_t connection) override;
    VCOM::VComResult onSent(int32_t socketId, uint8_t connection) override;

    // Puts handler into the first free entry; false when all are taken.
    // True without a change when it is attached here already.
    bool attachHandler(IVComPlusHandler* handler);
    // Clears handler's entry (when it is this service's) and marks it
    // detached.
    void detachHandler(IVComPlusHandler* handler);

    // Whether the listener is still to be opened; for diagnostics.
    bool startPending() const { return startPending_; }

private:
    ~VComPlus_Qel() override;

    // Received bytes handed to the handlers in one deliver call.
    struct Delivery {
        std::vector<uint8_t> bytes;
        int32_t socketId = 0;
        uint8_t connection = 0;
    };

    void tryStart();
    // Calls operation on every attached handler, entry 0 first, each after
    // its owed deliveries; a handler that throws does not stop the others.
    template <class Operation>
    void forEachHandler(Operation operation);
    // Hands the handler in entry the deliveries it has not had yet, oldest
    // first.
    void handOwedDeliveries(int32_t entry);
    // Keeps a copy of the bytes as the newest delivery; false when memory
    // runs out.
    bool recordDelivery(std::span<const uint8_t> bytes, int32_t socketId, uint8_t connection);
    FInterfacePtr<IIdleManager> idleManager();
    // terminate's work, in two parts: the network (server, worker, system
    // tables) and the host's side (handlers, idle handler, locator).
    void shutDown();
    void shutDownNetwork();
    void leaveHost();
    void detachAllHandlers();

    std::atomic<int32_t> refCount_{1};
    IHostServiceLocator* locator_ = nullptr; // kept without a reference
    FLock lock_;
    bool startPending_ = false;
    bool initialized_ = false;
    bool startTried_ = false;
    uint64_t lastStartTry_ = 0;
    // The KX_CONSOLE_ALLOW value last reported as not parsing.
    std::string refusedAllowList_;
    // onIdle calls in progress (more than 1 when a handler runs the host's
    // idle loop again), and terminate's network part left to the end of
    // the outermost one.
    int32_t idleDepth_ = 0;
    bool networkShutDownPending_ = false;
    // The deliveries of the outermost deliver call and of the calls nested
    // in it: deliveries_[0, deliveryCount_) in arrival order, and for each
    // handler entry the index of the next one it is owed. Emptied (the
    // storage kept) when the outermost deliver call returns, when every
    // handler has had them all.
    std::vector<Delivery> deliveries_;
    size_t deliveryCount_ = 0;
    size_t nextDelivery_[kHandlerCount] = {};
    int32_t deliveryDepth_ = 0;
    // One past the highest handler entry ever attached: the calls to every
    // handler (one per frame sent, for example) look no further.
    int32_t handlerEntriesUsed_ = 0;
};

} // namespace Quillet
