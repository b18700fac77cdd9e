// VComPlus_Qel: the component's interfaces, its start and shut-down with the
// host, the idle call that runs the server, and its attached handlers.
#include "service/vcomplus_qel.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/guarded_call.h"
#include "base/host_lookup.h"
#include "platform/threads.h"
#include "service/console_allow_list.h"
#include "service/console_port.h"
#include "service/entry_reference.h"
#include "vcom/network_layer.h"
#include "vcom/vs_system.h"

namespace Quillet {

VComPlus_Qel* VComPlus_Qel::instance = nullptr;

VComPlus_Qel::VComPlus_Qel() : lock_("VComPlus_Qel") {
    serviceTrace("VComPlus_Qel::VComPlus_Qel\n");
    instance = this;
}

VComPlus_Qel::~VComPlus_Qel() {
    serviceTrace("VComPlus_Qel::~VComPlus_Qel\n");
    // A host that released the service without terminate would leave the
    // worker waking a destroyed object. Handlers attached to a service that
    // was never initialised must not keep pointing at it either.
    if (initialized_) {
        shutDown();
    } else {
        if (networkShutDownPending_) {
            shutDownNetwork();
        }
        detachAllHandlers();
    }
    if (instance == this) {
        instance = nullptr;
    }
}

tresult VComPlus_Qel::queryInterface(const uint8_t* interfaceId, void** object) {
    serviceTrace("VComPlus_Qel::queryInterface\n");
    if (object == nullptr) {
        return kInvalidArgument;
    }
    // The cast decides which address is stored: the IIdleHandler part lies elsewhere in the object
    // than the IPluginBase part, so the void pointer has to be made from the base that was asked
    // for.
    if (tuidEqual(interfaceId, FUnknown::iid.data()) || tuidEqual(interfaceId, IPluginBase::iid.data())) {
        *object = static_cast<IPluginBase*>(this);
    } else if (tuidEqual(interfaceId, IIdleHandler::iid.data())) {
        *object = static_cast<IIdleHandler*>(this);
    } else {
        *object = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32_t VComPlus_Qel::addRef() { return static_cast<uint32_t>(refCount_.fetch_add(1, std::memory_order_relaxed) + 1); }

uint32_t VComPlus_Qel::release() {
    const int32_t remaining = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        // Marks the object as going: references taken and given back while
        // the destructor runs cannot bring the count to 0 again.
        refCount_.store(kDestroyingCount, std::memory_order_relaxed);
        guardedCall([this] { delete this; });
        return 0;
    }
    return static_cast<uint32_t>(remaining);
}

FInterfacePtr<IIdleManager> VComPlus_Qel::idleManager() { return lookupHostService<IIdleManager>(locator_); }

tresult VComPlus_Qel::initialize(FUnknown* context) {
    const EntryReference<VComPlus_Qel> hold(*this);
    guardedCall([&] {
        serviceTrace("VComPlus_Qel::initialize\n");
        // The host keeps its locator alive for as long as the component, so
        // the service borrows it.
        locator_ = queryHostInterface<IHostServiceLocator>(context).get();
        startPending_ = false;
        FInterfacePtr<IIdleManager> manager = idleManager();
        if (manager) {
            manager->addIdleHandler(static_cast<IIdleHandler*>(this));
        }
        VCOM::vsInit();
        VCOM::vswsStart();
        // A terminate made inside an idle call that is still running left
        // the network to that call to close; the new start keeps it.
        networkShutDownPending_ = false;
        initialized_ = true;
        startPending_ = true;
        startTried_ = false;
    });
    return kResultOk;
}

void VComPlus_Qel::shutDown() {
    shutDownNetwork();
    leaveHost();
}

void VComPlus_Qel::shutDownNetwork() {
    networkShutDownPending_ = false;
    destroyServer();
    if (droppedFrames() > 0) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "VComPlus_Qel - %llu frames (%llu bytes) not sent: no room in the console's send ring, "
                      "or no console connected\n",
                      static_cast<unsigned long long>(droppedFrames()),
                      static_cast<unsigned long long>(droppedBytes()));
        serviceTrace(line);
    }
    VCOM::vswsStop();
    VCOM::vsExit();
}

void VComPlus_Qel::leaveHost() {
    detachAllHandlers();
    if (FInterfacePtr<IIdleManager> manager = idleManager()) {
        manager->removeIdleHandler(static_cast<IIdleHandler*>(this));
    }
    // Nothing calls the host after this; a new initialize brings the
    // locator again.
    locator_ = nullptr;
    startPending_ = false;
    initialized_ = false;
}

void VComPlus_Qel::detachAllHandlers() {
    for (IVComPlusHandler*& handler : handlers) {
        if (handler != nullptr) {
            handler->handlerIndex = -1;
            handler->service = nullptr;
            handler = nullptr;
        }
    }
}

tresult VComPlus_Qel::terminate() {
    const EntryReference<VComPlus_Qel> hold(*this);
    guardedCall([this] {
        serviceTrace("VComPlus_Qel::terminate\n");
        if (idleDepth_ > 0) {
            // The onIdle that made the call which brought this one is still
            // using the server: the network closes when it returns.
            networkShutDownPending_ = networkShutDownPending_ || initialized_;
            leaveHost();
            return;
        }
        shutDown();
    });
    return kResultOk;
}

void VComPlus_Qel::tryStart() {
    const uint64_t now = platform::monotonicMs();
    if (startTried_ && now - lastStartTry_ < kStartRetryMs) {
        return;
    }
    startTried_ = true;
    lastStartTry_ = now;
    VCOM::vsInit();
    VCOM::vswsStart();
    // A list that does not parse keeps the port closed rather than open
    // to every machine.
    ConsoleAllowList allowed;
    if (!consoleAllowListFromEnvironment(&allowed, &refusedAllowList_)) {
        return;
    }
    setConsoleAllowList(allowed);
    if (startServer(consolePortFromEnvironment(), kMaxConnections)) {
        startPending_ = false;
    }
}

void VComPlus_Qel::onIdle() {
    const EntryReference<VComPlus_Qel> hold(*this);
    if (!initialized_) {
        // Terminated: a host's idle loop may still call a handler that it
        // listed before the terminate.
        return;
    }
    ++idleDepth_;
    guardedCall([this] {
        if (startPending_) {
            tryStart();
            return;
        }
        processPendingEvents();
    });
    --idleDepth_;
    if (idleDepth_ == 0 && networkShutDownPending_) {
        guardedCall([this] { shutDownNetwork(); });
    }
}

bool VComPlus_Qel::lock() {
    lock_.lock();
    return true;
}

bool VComPlus_Qel::unlock() {
    lock_.unlock();
    return true;
}

template <class Operation>
void VComPlus_Qel::forEachHandler(Operation operation) {
    // The table is read afresh for every entry: a handler may detach itself
    // or others while it is called. Entries past the highest one ever used
    // never held a handler and are owed nothing.
    for (int32_t i = 0; i < handlerEntriesUsed_; ++i) {
        handOwedDeliveries(i);
        IVComPlusHandler* handler = handlers[i];
        if (handler == nullptr) {
            continue;
        }
        guardedCall([&] { operation(*handler); });
    }
}

void VComPlus_Qel::handOwedDeliveries(int32_t entry) {
    // The index moves on before the call, so that an idle call nested in it
    // hands this handler only what came after; the bytes are read out of
    // the record first, as a nested delivery may move the records (never
    // their bytes).
    while (handlers[entry] != nullptr && nextDelivery_[entry] < deliveryCount_) {
        const Delivery& next = deliveries_[nextDelivery_[entry]++];
        const uint8_t* data = next.bytes.data();
        const uint32_t length = static_cast<uint32_t>(next.bytes.size());
        const int32_t socketId = next.socketId;
        const uint8_t connection = next.connection;
        IVComPlusHandler* handler = handlers[entry];
        guardedCall([&] { handler->onReceiveData(data, length, socketId, connection); });
    }
}

bool VComPlus_Qel::recordDelivery(std::span<const uint8_t> bytes, int32_t socketId, uint8_t connection) {
    try {
        if (deliveryCount_ == deliveries_.size()) {
            deliveries_.emplace_back();
        }
        Delivery& record = deliveries_[deliveryCount_];
        record.bytes.assign(bytes.begin(), bytes.end());
        record.socketId = socketId;
        record.connection = connection;
    } catch (...) {
        return false;
    }
    ++deliveryCount_;
    return true;
}

bool VComPlus_Qel::deliver(const uint8_t* data, uint32_t length, int32_t socketId, uint8_t connection) {
    if (data == nullptr || length == 0) {
        return false;
    }
    if (!recordDelivery(std::span(data, length), socketId, connection)) {
        // Out of memory: the bytes go straight to the handlers rather than
        // being lost, after what each is owed.
        forEachHandler([&](IVComPlusHandler& h) { h.onReceiveData(data, length, socketId, connection); });
        return true;
    }
    ++deliveryDepth_;
    for (int32_t i = 0; i < handlerEntriesUsed_; ++i) {
        handOwedDeliveries(i);
    }
    --deliveryDepth_;
    if (deliveryDepth_ == 0) {
        // Every handler attached now has had every delivery.
        deliveryCount_ = 0;
        std::fill(std::begin(nextDelivery_), std::end(nextDelivery_), size_t{0});
    }
    return true;
}

VCOM::VComResult VComPlus_Qel::onConnected(int32_t socketId, uint8_t connection) {
    forEachHandler([&](IVComPlusHandler& h) { h.onConnected(socketId, connection); });
    return VComPlus::onConnected(socketId, connection);
}

VCOM::VComResult VComPlus_Qel::onConnectionFailed(int32_t socketId, uint8_t connection, uint8_t reason) {
    forEachHandler([&](IVComPlusHandler& h) { h.onConnectionFailed(socketId, connection, reason); });
    return VComPlus::onConnectionFailed(socketId, connection, reason);
}

VCOM::VComResult VComPlus_Qel::onDisconnected(int32_t socketId, uint8_t connection) {
    forEachHandler([&](IVComPlusHandler& h) { h.onDisconnected(socketId, connection); });
    return VComPlus::onDisconnected(socketId, connection);
}

VCOM::VComResult VComPlus_Qel::onAccepted(int32_t socketId, uint8_t listenerConnection, uint8_t connection) {
    forEachHandler([&](IVComPlusHandler& h) { h.onAccepted(socketId, listenerConnection, connection); });
    return VComPlus::onAccepted(socketId, listenerConnection, connection);
}

VCOM::VComResult VComPlus_Qel::onReceived(int32_t socketId, uint8_t connection) {
    forEachHandler([&](IVComPlusHandler& h) { h.onDataAvailable(socketId, connection); });
    return VComPlus::onReceived(socketId, connection);
}

VCOM::VComResult VComPlus_Qel::onSent(int32_t socketId, uint8_t connection) {
    forEachHandler([&](IVComPlusHandler& h) { h.onSent(socketId, connection); });
    return VCOM::VCOM_RTN_SUCCESS;
}

bool VComPlus_Qel::attachHandler(IVComPlusHandler* handler) {
    if (handler == nullptr) {
        return false;
    }
    if (handler->service == this && handler->handlerIndex >= 0 && handler->handlerIndex < kHandlerCount &&
        handlers[handler->handlerIndex] == handler) {
        return true;
    }
    for (int32_t i = 0; i < kHandlerCount; ++i) {
        if (handlers[i] == nullptr) {
            handlers[i] = handler;
            handlerEntriesUsed_ = std::max(handlerEntriesUsed_, i + 1);
            // It gets what comes from now on, not what others are handling.
            nextDelivery_[i] = deliveryCount_;
            handler->handlerIndex = i;
            handler->service = this;
            return true;
        }
    }
    return false;
}

void VComPlus_Qel::detachHandler(IVComPlusHandler* handler) {
    if (handler == nullptr) {
        return;
    }
    const int32_t index = handler->handlerIndex;
    // The entry is cleared only if it still holds this handler, so an outdated index cannot remove
    // another one; the handler's fields are reset in either case.
    if (handler->service == this && index >= 0 && index < kHandlerCount && handlers[index] == handler) {
        handlers[index] = nullptr;
    }
    handler->handlerIndex = -1;
    handler->service = nullptr;
}

} // namespace Quillet
