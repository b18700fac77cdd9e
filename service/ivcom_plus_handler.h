// IVComPlusHandler: what a component derives from to use the console
// connection. The connection service calls the event operations on every
// attached handler, on the host's main thread, from within its own idle
// call; the handler sends bytes and asks for a disconnect through the base
// operations send and command.
//
// Connection numbers: 0 is the listening socket itself, 1 the console's
// connection. socketId is the service's server identifier (always 0).
#pragma once
#include <cstdint>

namespace Quillet {

class VComPlus_Qel;

class IVComPlusHandler {
public:
    // Queues the bytes for the connection; they go out on a later idle call
    // of the service. False for null data, a length of 0, or a handler that
    // is not attached.
    virtual bool send(const uint8_t* data, uint32_t length, uint8_t connection);
    // Received bytes, valid for this call only.
    virtual void onReceiveData(const uint8_t* data, uint32_t length, int32_t socketId, uint8_t connection) = 0;
    virtual void onConnected(int32_t socketId, uint8_t connection) = 0;
    // reason 2: the connection broke while receiving. Does nothing here.
    virtual void onConnectionFailed(int32_t socketId, uint8_t connection, uint8_t reason);
    virtual void onDisconnected(int32_t socketId, uint8_t connection);
    virtual void onAccepted(int32_t socketId, uint8_t listenerConnection, uint8_t connection);
    // Bytes are about to be read from the connection.
    virtual void onDataAvailable(int32_t socketId, uint8_t connection);
    // A send request of the connection completed.
    virtual void onSent(int32_t socketId, uint8_t connection);
    // "disconnect" (exact, case-sensitive) starts closing the connection and
    // answers whether the service accepted that. Any other name, a null
    // name or a handler that is not attached: false, nothing happens.
    virtual bool command(const char* name, uint8_t connection);

    // The service this handler is attached to, null when detached.
    VComPlus_Qel* service = nullptr;
    // Its entry in the service's handler table, -1 when detached.
    int32_t handlerIndex = -1;

protected:
    IVComPlusHandler() = default;
    // Not destroyed through this base; the owner detaches before it goes.
    ~IVComPlusHandler() = default;
    IVComPlusHandler(const IVComPlusHandler&) = default;
    IVComPlusHandler& operator=(const IVComPlusHandler&) = default;
};

// Attaching and detaching, by the handler's owner on the host's main thread.
//
// Puts handler into the first free entry of the current service's table and
// sets its service and handlerIndex. False when no service exists, all 16
// entries are taken, or handler is null; true (and nothing changes) when it
// is attached to that service already.
bool attachToConnectionService(IVComPlusHandler* handler);
// Clears the handler's entry in its service's table and marks it detached.
// Nothing for null or a handler that is not attached.
void detachFromConnectionService(IVComPlusHandler* handler);

} // namespace Quillet
