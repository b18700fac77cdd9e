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
#include <cstdint>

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
    // does what terminate does).
    uint32_t release() override;

    // Registers the idle handler, sets up the system tables and starts the
    // network worker; the server is started by the next onIdle. Always 0.
    tresult initialize(FUnknown* context) override;
    // Closes every connection and the listener, stops the worker, releases
    // the system tables, detaches every handler and unregisters the idle
    // handler. 0.
    tresult terminate() override;

    // While the start is pending: tries to open the listener (at most once
    // per kStartRetryMs) and nothing else. Afterwards: one processing step.
    void onIdle() override;

    bool lock() override;
    bool unlock() override;
    // Calls onReceiveData on every attached handler; false (no call) for
    // null data or a length of 0.
    bool deliver(const uint8_t* data, uint32_t length, int32_t socketId, uint8_t connection) override;

    // Each relays to every attached handler, in table order.
    int32_t onConnected(int32_t socketId, uint8_t connection) override;
    int32_t onConnectionFailed(int32_t socketId, uint8_t connection, uint8_t reason) override;
    int32_t onDisconnected(int32_t socketId, uint8_t connection) override;
    int32_t onAccepted(int32_t socketId, uint8_t listenerConnection, uint8_t connection) override;
    int32_t onReceived(int32_t socketId, uint8_t connection) override;
    int32_t onSent(int32_t socketId, uint8_t connection) override;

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

    void tryStart();
    // Calls operation on every attached handler, entry 0 first; a handler
    // that throws does not stop the others.
    template <class Operation>
    void forEachHandler(Operation operation);
    FInterfacePtr<IIdleManager> idleManager();
    void shutDown();
    void detachAllHandlers();

    std::atomic<int32_t> refCount_{1};
    IHostServiceLocator* locator_ = nullptr; // kept without a reference
    FLock lock_;
    bool startPending_ = false;
    bool initialized_ = false;
    bool startTried_ = false;
    uint64_t lastStartTry_ = 0;
};

} // namespace Quillet
