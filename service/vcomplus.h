// VComPlus: the core of the connection service. It is the wake-up target and
// the event receiver of its TCP server socket: the network worker only sets
// a bit under the service lock (wakeup); the host's main thread then lets the
// server process its events, reads received bytes into the incoming buffer,
// writes the bytes that send queued, and delivers what was read.
//
// The service lock guards pendingEvents, the outgoing buffer with its
// connection and the incoming buffer with its identifier and connection; it
// is held only to copy, swap or append them, never while a socket or a
// handler is called. Socket-layer locks are taken before it, never after.
#pragma once
#include <cstdint>
#include <vector>

#include "vcom/objects/ivcom.h"
#include "vcom/objects/vcom_tcp_server_socket.h"

namespace Quillet {

class VComPlus : public VCOM::IVComWakeupFunction, public VCOM::IVComCallback {
public:
    // pendingEvents bits.
    static constexpr int32_t kSocketEventsWaiting = 0x2;
    static constexpr int32_t kOutgoingWaiting = 0x4;
    static constexpr int32_t kIncomingWaiting = 0x8;
    // Bytes one onReceived reads at most.
    static constexpr uint32_t kScratchSize = 32768;

    VComPlus() = default;
    VComPlus(const VComPlus&) = delete;
    VComPlus& operator=(const VComPlus&) = delete;

    // Any thread (the network worker): socket events wait. 0.
    VCOM::VComResult wakeup(uint16_t threadIndex, VCOM::IVCom* source) override;
    ~VComPlus() override;

    // Take and release the service lock; false when there is no lock.
    virtual bool lock() = 0;
    virtual bool unlock() = 0;
    // Resets the server socket (closing its handles); false without a server.
    virtual bool stop();
    // Queues the bytes for connection; all bytes queued before the next idle
    // call go to the connection named last. False (nothing queued) for null
    // data, a length of 0 or when memory runs out.
    virtual bool send(const uint8_t* data, uint32_t length, uint8_t connection);
    // Hands received bytes on; the core drops them and answers true.
    virtual bool deliver(const uint8_t* data, uint32_t length, int32_t socketId, uint8_t connection);

    // The core's event receiver: the connection events only print their
    // trace line; onReceived reads the connection's receive ring into the
    // incoming buffer; onSent does nothing.
    VCOM::VComResult onConnected(int32_t socketId, uint8_t connection) override;
    VCOM::VComResult onConnectionFailed(int32_t socketId, uint8_t connection, uint8_t reason) override;
    VCOM::VComResult onDisconnected(int32_t socketId, uint8_t connection) override;
    VCOM::VComResult onAccepted(int32_t socketId, uint8_t listenerConnection, uint8_t connection) override;
    VCOM::VComResult onReceived(int32_t socketId, uint8_t connection) override;
    VCOM::VComResult onSent(int32_t socketId, uint8_t connection) override;

    // The server socket, null before the first start; for diagnostics.
    VCOM::VComTcpServerSocket* serverSocket() const { return server_; }

    // Frames (one send call each) and their bytes that were dropped because
    // the connection's send ring had no room for the whole frame, or there
    // was no connection to send them to. Main thread only.
    uint64_t droppedFrames() const { return droppedFrames_; }
    uint64_t droppedBytes() const { return droppedBytes_; }

protected:
    // Main thread: dispatches the socket events, writes the queued bytes and
    // delivers the bytes read, as far as their bits were set when it began.
    // Bits set meanwhile are handled by the next call.
    void processPendingEvents();
    // Destroys the server socket (closing its connections and listener).
    void destroyServer();

    VCOM::VComTcpServerSocket* server_ = nullptr; // owned
    int32_t socketId_ = 0;

private:
    // Holds the service lock for a scope.
    class LockGuard {
    public:
        explicit LockGuard(VComPlus& service) : service_(service), held_(service.lock()) {}
        ~LockGuard() {
            if (held_) {
                service_.unlock();
            }
        }
        LockGuard(const LockGuard&) = delete;
        LockGuard& operator=(const LockGuard&) = delete;

    private:
        VComPlus& service_;
        bool held_;
    };

    void writeOutgoing();
    void deliverIncoming();
    void noteDropped(uint32_t bytes);

    int32_t pendingEvents_ = 0;
    std::vector<uint8_t> outgoing_;
    // The length of each send call's bytes in outgoing_, in order: a frame
    // goes to the connection whole or not at all.
    std::vector<uint32_t> outgoingFrames_;
    uint8_t outgoingConnection_ = 0;
    std::vector<uint8_t> incoming_;
    int32_t incomingSocketId_ = 0;
    uint8_t incomingConnection_ = 0;
    // Main thread only: storage of earlier idle calls, lent to the next one
    // so that it need not allocate. Each call swaps the guarded buffers with
    // a local one, so that a handler that lets the host run the idle loop
    // again (a modal dialog) cannot swap the bytes it is handling back into
    // the guarded buffer; a nested call finds nothing to borrow and uses
    // fresh storage.
    std::vector<uint8_t> spareOutgoing_;
    std::vector<uint32_t> spareFrames_;
    std::vector<uint8_t> spareIncoming_;
    uint64_t droppedFrames_ = 0;
    uint64_t droppedBytes_ = 0;
};

// Prints one of the service's trace texts to standard output as it is.
void serviceTrace(const char* text);

} // namespace Quillet
