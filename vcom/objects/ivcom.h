// The socket interface of the network library (IVCom), the receiver of the
// events that a socket object reports when its owner lets it process them
// (IVComCallback), and the wake-up target that a socket object calls when
// events wait (IVComWakeupFunction).
//
// Results are IVCom codes (vcom/driver_codes.h) unless stated otherwise.
#pragma once
#include <cstdint>

#include "vcom/driver_codes.h"
#include "vcom/socket_address.h"

namespace Quillet::VCOM {

class IVCom;

// Event bits of SocketEvents::events.
enum SocketEventBit : int32_t {
    kEventConnected = 0x01,     // an accepted connection was attached
    kEventConnectFailed = 0x02, // failReason tells why (no socket here sets it)
    kEventClosed = 0x04,        // a close was asked for
    kEventAccepted = 0x08,      // the listener accepted a connection
    kEventReceived = 0x10,      // a receive finished with receiveResult
    kEventSent = 0x20,          // a send finished
    kEventReadMore = 0x40,      // bytes remain in the receive ring
};

// What the network worker recorded for a socket object, copied and cleared
// by the main thread under the socket semaphore.
struct SocketEvents {
    int32_t events = 0;
    int32_t failReason = 0;
    SocketAddressRecord address; // the accepted peer (listener)
    int32_t acceptResult = 0;    // the accepted handle, or a negative driver code
    int32_t receiveResult = 0;   // bytes received, 0 (peer closed) or a driver code
};

// Called by a socket object, on whatever thread recorded an event, while it
// holds the socket semaphore; the target must only note that events wait.
class IVComWakeupFunction {
public:
    // threadIndex: the system-table thread that built the socket object (0
    // when it was built elsewhere); source: the socket object.
    virtual VComResult wakeup(uint16_t threadIndex, IVCom* source) = 0;
    virtual ~IVComWakeupFunction() = default;
};

// The events that IVCom::process reports, on the thread that calls process.
// socketId is the owner's identifier given in setup; connection 0 is the
// listening socket itself, 1 to N its accepted connections. The results are
// not looked at.
class IVComCallback {
public:
    virtual VComResult onConnected(int32_t socketId, uint8_t connection) = 0;
    // reason 2: the connection broke while receiving.
    virtual VComResult onConnectionFailed(int32_t socketId, uint8_t connection, uint8_t reason) = 0;
    virtual VComResult onDisconnected(int32_t socketId, uint8_t connection) = 0;
    // listenerConnection is always 0.
    virtual VComResult onAccepted(int32_t socketId, uint8_t listenerConnection, uint8_t connection) = 0;
    // Bytes wait in the connection's receive ring.
    virtual VComResult onReceived(int32_t socketId, uint8_t connection) = 0;
    // A send request of the connection completed.
    virtual VComResult onSent(int32_t socketId, uint8_t connection) = 0;
    virtual ~IVComCallback() = default;
};

// A socket object. Operations up to process run on the owner's (main)
// thread; the on...Event operations are reached through the socket mapper on
// the network worker, or on the thread that closes a handle, and only record
// events.
class IVCom {
public:
    // Resets the object to closed (without closing its handle) and keeps the
    // owner's identifier and wake-up target (may be null). 0.
    virtual VComResult setup(int32_t socketId, IVComWakeupFunction* wakeup) = 0;
    // Resets, identifier 0, no wake-up target. 0.
    virtual VComResult cleanup() = 0;
    virtual int32_t getId() = 0;
    virtual uint32_t countConnections() = 0;
    virtual uint32_t getMaxConnections() = 0;
    // The socket object of a connection number, or null.
    virtual IVCom* getConnection(uint8_t connection) = 0;
    // Free bytes of the send ring.
    virtual uint32_t getSendSpace() = 0;
    virtual bool isConnected() = 0;
    // Moves up to capacity received bytes to buffer; *count gets the number.
    // 2 when bytes moved (read again until 0), 0 when none waited.
    virtual VComResult read(uint8_t* buffer, uint32_t capacity, uint32_t* count) = 0;
    // Queues up to length bytes and starts sending; *count gets the number
    // taken. 0x80000003 when the send ring did not take them all (the rest
    // is dropped).
    virtual VComResult write(const uint8_t* data, uint32_t length, uint32_t* count) = 0;
    // Asks for a close; the next process closes the handle and reports it.
    virtual VComResult close() = 0;
    // Turns the recorded events into callback calls and starts the next
    // receive or send.
    virtual VComResult process(IVComCallback* callback) = 0;
    virtual ~IVCom() = default;

    virtual VComResult onConnectEvent(int32_t result) = 0;
    virtual VComResult onCloseEvent(int32_t value) = 0;
    virtual VComResult onAcceptEvent(int32_t result) = 0;
    virtual VComResult onReceiveEvent(int32_t result) = 0;
    virtual VComResult onSendEvent(int32_t result) = 0;
    virtual VComResult processEvents(IVComCallback* callback, uint8_t connection, const SocketEvents* events) = 0;
};

} // namespace Quillet::VCOM
