// VComAbstractSocket: the rings, the shared socket semaphore, the driver handle
// and the event bits set from the network worker's completions.
#include "vcom/objects/vcom_abstract_socket.h"

#include "vcom/heap_manager.h"
#include "vcom/network_layer.h"
#include "vcom/objects/vcom_socket_mapper.h"
#include "vcom/objects/vcom_trace.h"
#include "vcom/vs_system.h"

namespace Quillet::VCOM {
namespace {

constexpr uint8_t kHeap = 0;
constexpr const char* kReceiveBufferName = "VComAbstractSocket::m_pReceiveBuff";
constexpr const char* kSendBufferName = "VComAbstractSocket::m_pSendBuff";
constexpr const char* kRingStorageName = "HLIB::HDataStream";

// One semaphore for every socket object; after the system tables are torn
// down and set up again it is created anew on its next use.
VsSemaphoreRef gSocketSemaphore;

} // namespace

uint16_t socketSemaphore() {
    // One hold of the table lock finds the semaphore or makes it; sockets
    // made on several threads at once all get the one semaphore.
    const int32_t made = vsEnsureSemaphore(gSocketSemaphore, 1, "SEM_SOCK");
    return made > 0 ? static_cast<uint16_t>(made) : 0;
}

VComAbstractSocket::VComAbstractSocket() noexcept : threadIndex_(vsCurrentThread()) {
    // Created here because enterCriticalSection takes an existing semaphore and does not make one.
    socketSemaphore();
    m_pReceiveBuff = static_cast<uint8_t*>(HLIB::allocateTracked(kHeap, kReceiveBufferName, kSocketBufferSize));
    m_pSendBuff = static_cast<uint8_t*>(HLIB::allocateTracked(kHeap, kSendBufferName, kSocketBufferSize));
    receiveRing_.allocateStorage(kHeap, kRingStorageName, kSocketRingSize);
    sendRing_.allocateStorage(kHeap, kRingStorageName, kSocketRingSize);
}

VComAbstractSocket::~VComAbstractSocket() {
    // The handle goes first, because an outstanding request may still use the buffers freed below.
    // After a subclass has run shutdown itself the handle is -1, so closeHandle returns at once
    // and this amounts to a second reset.
    shutdown();
    socketId_ = 0;
    setWakeupTarget(nullptr);
    HLIB::releaseTracked(m_pReceiveBuff);
    HLIB::releaseTracked(m_pSendBuff);
    m_pReceiveBuff = nullptr;
    m_pSendBuff = nullptr;
}

VsSemaphoreRef VComAbstractSocket::enterCriticalSection() {
    VsSemaphoreRef taken;
    if (vsWaitSharedSemaphore(gSocketSemaphore, &taken) != VS_OK) {
        vcomTrace("VComAbstractSocket::enterCriticalSection - failed.\n");
        return VsSemaphoreRef{};
    }
    return taken;
}

void VComAbstractSocket::leaveCriticalSection(const VsSemaphoreRef& taken) {
    // Only the semaphore that was taken is given back: one made meanwhile
    // (the tables set up anew, perhaps under the same number, or a first
    // socket built) was taken by nobody.
    if (taken.number == 0) {
        vcomTrace("VComAbstractSocket::leaveCriticalSection - failed.\n");
        return;
    }
    vsSignalSemaphore(taken);
}

void VComAbstractSocket::shutdown() {
    closeHandle();
    reset();
}

void VComAbstractSocket::reset() {
    // A socket that is still registered would leave the mapper pointing at
    // an object that may be destroyed next; take it out by identity.
    if (mapperIndex_ >= 0) {
        VComSocketMapper::instance().removeSocket(this);
    }
    handle_.store(-1, std::memory_order_release);
    mapperIndex_ = -1;
    state_ = kSocketClosed;
    receiveRing_.clear();
    sendRing_.clear();
    pendingReceiveCount_ = 0;
    sendInProgress_ = false;
    // Completions write events_ under this semaphore on other threads, so it is cleared under it
    // too. socketId_ and wakeup_ keep their values, which lets processEvents pass the id to a
    // callback after closeHandle has reset the object.
    const VsSemaphoreRef held = enterCriticalSection();
    events_ = SocketEvents{};
    peerAddress_ = VComSocketAddress{};
    peerPort_ = 0;
    leaveCriticalSection(held);
}

void VComAbstractSocket::setWakeupTarget(IVComWakeupFunction* wakeup) {
    const VsSemaphoreRef held = enterCriticalSection();
    wakeup_ = wakeup;
    leaveCriticalSection(held);
}

VComResult VComAbstractSocket::setup(int32_t socketId, IVComWakeupFunction* wakeup) {
    reset();
    socketId_ = socketId;
    setWakeupTarget(wakeup);
    return VCOM_RTN_SUCCESS;
}

VComResult VComAbstractSocket::cleanup() {
    reset();
    socketId_ = 0;
    setWakeupTarget(nullptr);
    return VCOM_RTN_SUCCESS;
}

int32_t VComAbstractSocket::getId() { return socketId_; }

uint32_t VComAbstractSocket::countConnections() { return state_ == kSocketOpen ? 1 : 0; }

uint32_t VComAbstractSocket::getMaxConnections() { return 1; }

IVCom* VComAbstractSocket::getConnection(uint8_t) { return this; }

uint32_t VComAbstractSocket::getSendSpace() { return sendRing_.freeRoom(); }

bool VComAbstractSocket::isConnected() { return state_ == kSocketOpen; }

VComResult VComAbstractSocket::close() { return onCloseEvent(0); }

VComResult VComAbstractSocket::process(IVComCallback* callback) { return processWithConnection(callback, 0); }

void VComAbstractSocket::wakeTarget() {
    if (wakeup_ != nullptr) {
        wakeup_->wakeup(threadIndex_, this);
    }
}

VComResult VComAbstractSocket::recordEvent(int32_t bits, int32_t receiveResult) {
    const VsSemaphoreRef held = enterCriticalSection();
    events_.events |= bits;
    if ((bits & kEventReceived) != 0) {
        events_.receiveResult = receiveResult;
    }
    wakeTarget();
    leaveCriticalSection(held);
    return VCOM_RTN_SUCCESS;
}

void VComAbstractSocket::markOpen(int32_t index, int32_t handle) {
    mapperIndex_ = index;
    // From this store on, the mapper can match the object by handle and deliver completions from
    // another thread.
    handle_.store(handle, std::memory_order_release);
    state_ = kSocketOpen;
}

SocketEvents VComAbstractSocket::takeEvents() {
    const VsSemaphoreRef held = enterCriticalSection();
    // Copy and clear share one critical section; an event recorded between them would otherwise be
    // wiped unseen.
    const SocketEvents copy = events_;
    events_ = SocketEvents{};
    leaveCriticalSection(held);
    return copy;
}

void VComAbstractSocket::setPeer(const VComSocketAddress& address, uint16_t port) {
    const VsSemaphoreRef held = enterCriticalSection();
    peerAddress_ = address;
    peerPort_ = port;
    leaveCriticalSection(held);
}

VComResult VComAbstractSocket::getPeer(VComSocketAddress* address, uint16_t* port) {
    if (state_ != kSocketOpen) {
        return VCOM_RTN_NOT_PREPARED;
    }
    const VsSemaphoreRef held = enterCriticalSection();
    if (address != nullptr) {
        *address = peerAddress_;
    }
    if (port != nullptr) {
        *port = peerPort_;
    }
    leaveCriticalSection(held);
    return VCOM_RTN_SUCCESS;
}

VComResult VComAbstractSocket::startReceive() {
    if (state_ != kSocketOpen) {
        return VCOM_RTN_NOT_PREPARED;
    }
    const DriverResult outcome = vswsReceive(driverHandle(), m_pReceiveBuff);
    if (!outcome.failed()) {
        onReceiveEvent(outcome.value());
        return VCOM_RTN_SUCCESS;
    }
    if (outcome == DRV_PENDING) {
        return VCOM_RTN_PENDING;
    }
    return toVComResult(outcome);
}

VComResult VComAbstractSocket::flushSend() {
    if (m_pSendBuff == nullptr) {
        return VCOM_RTN_INTERNAL_ERROR;
    }
    if (state_ != kSocketOpen) {
        return VCOM_RTN_NOT_PREPARED;
    }
    if (sendInProgress_) {
        return VCOM_RTN_SUCCESS;
    }
    while (!sendRing_.empty()) {
        const uint32_t moved = sendRing_.takeRun(std::span(m_pSendBuff, kSocketBufferSize));
        if (moved == 0) {
            return VCOM_RTN_SUCCESS;
        }
        const DriverResult outcome = vswsSend(driverHandle(), m_pSendBuff, moved);
        if (!outcome.failed()) {
            onSendEvent(outcome.value());
            continue;
        }
        if (outcome == DRV_PENDING) {
            sendInProgress_ = true;
            return VCOM_RTN_PENDING;
        }
        return toVComResult(outcome);
    }
    return VCOM_RTN_SUCCESS;
}

VComResult VComAbstractSocket::closeHandle() {
    const int32_t handle = driverHandle();
    if (handle < 0) {
        return VCOM_RTN_INVALID_ARG;
    }
    bool released = false;
    const VComResult outcome = toVComResult(vswsClose(handle, &released));
    if (!released) {
        return outcome;
    }
    // Also after a close whose socket reported an error: the layer has freed
    // the record, and the next connection may get its number.
    VComSocketMapper::instance().remove(handle);
    mapperIndex_ = -1;
    reset();
    return outcome;
}

VComResult VComAbstractSocket::processWithConnection(IVComCallback* callback, uint8_t connection) {
    if (mapperIndex_ < 0) {
        return VCOM_RTN_NOT_PREPARED;
    }
    const SocketEvents copy = takeEvents();
    return processEvents(callback, connection, &copy);
}

} // namespace Quillet::VCOM
