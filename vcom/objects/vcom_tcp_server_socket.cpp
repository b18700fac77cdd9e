// VComTcpServerSocket: setting up the listener, accepting into free connection
// entries, refusing beyond the limit, and closing them all.
#include "vcom/objects/vcom_tcp_server_socket.h"

#include "vcom/heap_manager.h"
#include "vcom/network_layer.h"
#include "vcom/objects/vcom_socket_mapper.h"
#include "vcom/objects/vcom_trace.h"

namespace Quillet::VCOM {
namespace {

constexpr uint8_t kHeap = 0;
constexpr const char* kChildrenName = "VComTcpServerSocket::m_pChildren";
constexpr uint32_t kHighestConnectionNumber = 127;

} // namespace

// A count out of range is still stored in maxConnections_ while m_pChildren stays null. The
// pointer, not the count, therefore has to be tested before a loop over the entries.
VComTcpServerSocket::VComTcpServerSocket(uint32_t maxConnections) noexcept : maxConnections_(maxConnections) {
    if (maxConnections >= 1 && maxConnections <= kMaxServerConnections) {
        m_pChildren = HLIB::allocateTrackedArray<VComTcpServerChildSocket>(kHeap, kChildrenName, maxConnections);
    }
}

VComTcpServerSocket::~VComTcpServerSocket() {
    // While this body runs the object is still a complete listener, so
    // completions that the worker routes here meanwhile are safe.
    closeAll();
    shutdown();
    if (m_pChildren != nullptr) {
        HLIB::releaseTrackedArray(m_pChildren);
        m_pChildren = nullptr;
    }
}

VComResult VComTcpServerSocket::setup(int32_t socketId, IVComWakeupFunction* wakeup) {
    closeAll();
    return VComAbstractTcpSocket::setup(socketId, wakeup);
}

VComResult VComTcpServerSocket::cleanup() {
    closeAll();
    return VComAbstractTcpSocket::cleanup();
}

void VComTcpServerSocket::closeAll() {
    // The connections go first, so that the network layer lets the listener
    // close.
    if (m_pChildren != nullptr) {
        for (uint32_t i = 0; i < maxConnections_; ++i) {
            m_pChildren[i].shutdown();
        }
    }
    // A connection that the worker accepted but that was never processed
    // still counts for the listener: close it, and once more if one more
    // accept completed before the listener's close (there is at most one,
    // since no further accept is asked for).
    for (int attempt = 0; attempt < 2 && driverHandle() >= 0; ++attempt) {
        // The recorded event holds the accepted handle, so it must be taken before the listener
        // closes or that handle would stay open. A second pass runs only if the listener still has
        // its handle after closeHandle.
        const SocketEvents waiting = takeEvents();
        if ((waiting.events & kEventAccepted) != 0 && waiting.acceptResult >= 0) {
            vswsClose(waiting.acceptResult);
        }
        closeHandle();
    }
}

uint32_t VComTcpServerSocket::countConnections() {
    if (m_pChildren == nullptr) {
        return 0;
    }
    uint32_t open = 0;
    for (uint32_t i = 0; i < maxConnections_; ++i) {
        // An entry counts by its handle alone, whatever its state, which is the same test that
        // acceptConnection uses to find a free one.
        open += m_pChildren[i].driverHandle() >= 0 ? 1 : 0;
    }
    return open;
}

uint32_t VComTcpServerSocket::getMaxConnections() { return maxConnections_; }

IVCom* VComTcpServerSocket::getConnection(uint8_t connection) {
    if (connection == 0) {
        return this;
    }
    // With maxConnections 4, connection 4 is entry 3 and 5 gives null; with 200, 128 already gives
    // null.
    if (m_pChildren == nullptr || connection > kHighestConnectionNumber || connection > maxConnections_) {
        return nullptr;
    }
    VComTcpServerChildSocket& child = m_pChildren[connection - 1];
    return child.driverHandle() >= 0 ? &child : nullptr;
}

VComResult VComTcpServerSocket::close() {
    if (m_pChildren == nullptr) {
        return VCOM_RTN_INTERNAL_ERROR;
    }
    for (uint32_t i = 0; i < maxConnections_; ++i) {
        if (m_pChildren[i].driverHandle() >= 0) {
            m_pChildren[i].close();
        }
    }
    return onCloseEvent(0);
}

VComResult VComTcpServerSocket::open(const VComSocketAddress& address, uint16_t port) {
    OpenParameters parameters;
    parameters.kind = kOpenStreamListener;
    parameters.address = address.toRecord(port);
    DriverResult outcome = DRV_INVALID_ARGUMENT;
    if (address.family() == kFamilyIPv4 || address.family() == kFamilyIPv6) {
        outcome = vswsOpen(parameters, kCallbackMode, &socketEventCallback);
    }
    setState(kSocketClosed);
    if (outcome.failed()) {
        return toVComResult(outcome);
    }
    const MapperEntry entry = VComSocketMapper::instance().add(this);
    if (!entry.stored()) {
        // Nobody could reach the handle: give it back to the layer.
        vswsClose(outcome.value());
        return VCOM_RTN_NO_RESOURCE;
    }
    markOpen(entry.index, outcome.value());
    return requestAccept();
}

VComResult VComTcpServerSocket::requestAccept() {
    if (state() != kSocketOpen) {
        return VCOM_RTN_NOT_PREPARED;
    }
    const DriverResult outcome = vswsAccept(driverHandle(), &acceptAddress_);
    if (!outcome.failed()) {
        onAcceptEvent(outcome.value());
        return VCOM_RTN_SUCCESS;
    }
    if (outcome == DRV_PENDING) {
        setState(kSocketAcceptPending);
        return VCOM_RTN_PENDING;
    }
    return toVComResult(outcome);
}

VComResult VComTcpServerSocket::onAcceptEvent(int32_t result) {
    const VsSemaphoreRef held = enterCriticalSection();
    SocketEvents& fields = eventFields();
    fields.events |= kEventAccepted;
    fields.address = acceptAddress_;
    fields.acceptResult = result;
    wakeTarget();
    leaveCriticalSection(held);
    return VCOM_RTN_SUCCESS;
}

void VComTcpServerSocket::acceptConnection(IVComCallback* callback, const SocketEvents& events) {
    const int32_t handle = events.acceptResult;
    if (handle < 0) {
        // The layer had no room for the connection and closed it itself.
        vcomTrace("[%d][%d]OnAcceptFailed - [%d]\n", socketId_, 0, handle);
        return;
    }
    const VComSocketAddress peer = VComSocketAddress::fromRecord(events.address);
    if (acceptFilter_ != nullptr && !acceptFilter_->admits(peer, events.address.port)) {
        // Refused before it takes an entry: no byte of it is ever read.
        vswsClose(handle);
        char text[kIPv6TextSize] = {};
        peer.toText(text, sizeof text);
        vcomTrace("[%d][%d]OnRefused\tIP = %s\tPort = %d\n", socketId_, 0, text, static_cast<int>(events.address.port));
        return;
    }
    if (countConnections() >= maxConnections_) {
        vswsClose(handle);
        vcomTrace("[%d][%d]OnRejected - [%d]\n", socketId_, 0, static_cast<int>(maxConnections_));
        return;
    }
    uint32_t entry = 0;
    while (entry < maxConnections_ && m_pChildren[entry].driverHandle() >= 0) {
        ++entry;
    }
    VComTcpServerChildSocket& child = m_pChildren[entry];
    if (child.state() != kSocketClosed ||
        child.attach(socketId_, wakeupTarget(), handle, peer, events.address.port) != VCOM_RTN_SUCCESS) {
        vswsClose(handle);
        vcomTrace("[%d][%d]OnAttachFailed - [%u]\n", socketId_, 0, entry + 1);
        return;
    }
    VComSocketAddress attached;
    uint16_t port = 0;
    child.getPeer(&attached, &port);
    char text[kIPv6TextSize] = {};
    attached.toText(text, sizeof text);
    const uint8_t connection = static_cast<uint8_t>(entry + 1);
    vcomTrace("[%d][%d]OnAccepted - [%d]\tIP = %s\tPort = %d\n", socketId_, 0, connection, text, port);
    if (callback != nullptr) {
        callback->onAccepted(socketId_, 0, connection);
    }
}

VComResult VComTcpServerSocket::process(IVComCallback* callback) {
    if (m_pChildren == nullptr) {
        return VCOM_RTN_INTERNAL_ERROR;
    }
    if (mapperIndex() < 0) {
        return VCOM_RTN_NOT_PREPARED;
    }
    const SocketEvents copy = takeEvents();
    VComResult result = VCOM_RTN_SUCCESS;
    if ((copy.events & kEventAccepted) != 0) {
        setState(kSocketOpen);
        acceptConnection(callback, copy);
        requestAccept();
    }
    for (uint32_t i = 0; i < maxConnections_; ++i) {
        VComTcpServerChildSocket& child = m_pChildren[i];
        if (child.driverHandle() >= 0 &&
            isFailure(child.processWithConnection(callback, static_cast<uint8_t>(i + 1)))) {
            result = VCOM_RTN_ERROR;
        }
    }
    if (isFailure(processEvents(callback, 0, &copy))) {
        result = VCOM_RTN_ERROR;
    }
    return result;
}

} // namespace Quillet::VCOM
