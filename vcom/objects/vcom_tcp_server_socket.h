// VComTcpServerSocket: the listening socket. It owns a fixed array of
// connection objects, accepts connections into free entries, closes
// connections beyond its limit at once, and reports the events of the
// listener (connection 0) and of every connection (1 to maxConnections)
// through one IVComCallback when its owner lets it process them.
//
// Everything runs on the owner's (main) thread except onAcceptEvent and the
// other event operations, which the network worker reaches through the
// socket mapper.
#pragma once
#include "vcom/objects/vcom_abstract_tcp_socket.h"
#include "vcom/objects/vcom_tcp_server_child_socket.h"

namespace Quillet::VCOM {

constexpr uint32_t kMaxServerConnections = 0xFFFFFF;

// Decides whether a connection that the listener accepted may be served.
class IVComAcceptFilter {
public:
    // Main thread, inside the listener's process, before the connection
    // takes an entry: false closes it at once, and no callback reports it.
    virtual bool admits(const VComSocketAddress& peer, uint16_t port) = 0;

protected:
    ~IVComAcceptFilter() = default;
};

class VComTcpServerSocket final : public VComAbstractTcpSocket {
public:
    // maxConnections 1 to 16777215; another count, or a failed allocation,
    // leaves the object without connection objects (most operations then
    // answer 0x80000084).
    explicit VComTcpServerSocket(uint32_t maxConnections) noexcept;
    // Destroys the connections (closing their handles) before the listener
    // closes its own.
    ~VComTcpServerSocket() override;

    // Unlike a plain socket, the listener does not forget open handles when
    // it is reset: every connection and the listener itself are closed
    // first (without callbacks), so a later open starts clean.
    VComResult setup(int32_t socketId, IVComWakeupFunction* wakeup) override;
    VComResult cleanup() override;

    // Connections that hold a driver handle; 0 without connection objects.
    uint32_t countConnections() override;
    uint32_t getMaxConnections() override;
    // 0: the listener; 1 to min(127, maxConnections): that connection while
    // it holds a handle; otherwise null.
    IVCom* getConnection(uint8_t connection) override;
    // Asks every connection to close, then the listener itself; the closes
    // complete and are reported in the next process.
    VComResult close() override;
    // Accepts (or rejects) a connection the worker took, lets every
    // connection process its events, then the listener's own events.
    // 0x80000084 without connection objects, 0x80000081 before open,
    // 0x80000000 when a connection's processing failed.
    VComResult process(IVComCallback* callback) override;
    // Worker thread: records the accepted handle (or a driver code) and the
    // peer address.
    VComResult onAcceptEvent(int32_t result) override;

    // Opens the listener on address and port and asks for the first
    // connection: the result of requestAccept (1 pending) on success;
    // otherwise a failure code with the listener left closed (0x80000080
    // for a family the network layer cannot open, 0x80000083 when the
    // mapper or the layer's tables are full, 0x80000082 when the port is
    // taken, or another mapped driver code).
    VComResult open(const VComSocketAddress& address, uint16_t port);
    // Asks the network layer for the next connection: 0 (accepted at once
    // and recorded), 1 pending, 0x80000081 when the listener is not open,
    // else the mapped driver code.
    VComResult requestAccept();

    bool hasChildren() const { return m_pChildren != nullptr; }
    // The filter that every accepted connection passes first (not owned;
    // null: every connection may be served).
    void setAcceptFilter(IVComAcceptFilter* filter) { acceptFilter_ = filter; }

private:
    // Closes every connection, a connection accepted but not yet processed,
    // and the listener's handle.
    void closeAll();
    // Step of process for an accept event: attaches the new handle to a
    // free connection, or closes it when there is none.
    void acceptConnection(IVComCallback* callback, const SocketEvents& events);

    VComTcpServerChildSocket* m_pChildren = nullptr;
    uint32_t maxConnections_ = 0;
    SocketAddressRecord acceptAddress_; // filled by the worker while an accept waits
    IVComAcceptFilter* acceptFilter_ = nullptr;
};

} // namespace Quillet::VCOM
