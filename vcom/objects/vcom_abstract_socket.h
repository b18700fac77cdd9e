// VComAbstractSocket: what every socket object shares. It wraps one driver
// handle of the network layer, keeps a receive ring and a send ring so that
// its owner reads and writes without waiting, records the completions that
// the network worker reports as event bits, and turns those bits into
// IVComCallback calls when its owner lets it process them.
//
// Threads: the owner (the host's main thread) builds and destroys the object
// and calls the IVCom operations up to process, and every callback comes from
// process on that thread. The on...Event operations run on the network worker
// (or on the thread that closes a handle); they touch only the event fields,
// under the process-wide socket semaphore "SEM_SOCK", and call the wake-up
// target. The rings, buffers, pending receive count and send flag belong to
// the main thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "vcom/data_stream.h"
#include "vcom/objects/ivcom.h"
#include "vcom/vs_system.h"

namespace Quillet::VCOM {

// Socket states.
enum SocketState : int32_t {
    kSocketClosed = 0,
    kSocketAcceptPending = 3, // listener only
    kSocketOpen = 4,
};

constexpr uint32_t kSocketBufferSize = 10000; // receive and send buffers of the network layer
constexpr uint32_t kSocketRingSize = 15000;   // receive and send rings

class VComAbstractSocket : public IVCom {
public:
    VComAbstractSocket() noexcept;
    ~VComAbstractSocket() override;
    VComAbstractSocket(const VComAbstractSocket&) = delete;
    VComAbstractSocket& operator=(const VComAbstractSocket&) = delete;

    VComResult setup(int32_t socketId, IVComWakeupFunction* wakeup) override;
    VComResult cleanup() override;
    int32_t getId() override;
    uint32_t countConnections() override;
    uint32_t getMaxConnections() override;
    IVCom* getConnection(uint8_t connection) override;
    uint32_t getSendSpace() override;
    bool isConnected() override;
    VComResult close() override;
    VComResult process(IVComCallback* callback) override;

    // Starts the next receive into the receive buffer: 0 (finished at once
    // and recorded), 1 pending, 0x80000081 when not open, else the mapped
    // driver code.
    VComResult startReceive();
    // Sends what the send ring holds, at most 10000 bytes per request: 0
    // when the ring is empty (or a send is outstanding), 1 when a request is
    // pending, 0x80000084 without a send buffer, 0x80000081 when not open,
    // else the mapped driver code (that chunk is dropped).
    VComResult flushSend();
    // Closes the driver handle; once the layer has let it go (also after a
    // socket close that reported an error, which is returned mapped) removes
    // the object from the socket mapper and resets it. 0x80000080 without a
    // handle; a refused close is returned mapped and changes nothing.
    VComResult closeHandle();
    // closeHandle, then reset: afterwards no completion reaches the object,
    // even when the layer refused the close. Run by the most-derived owner
    // before an object is destroyed, while its event operations still work.
    void shutdown();
    // Closed, no handle, not in the mapper, rings empty, events and peer
    // cleared. Does not close the handle.
    void reset();
    // The peer address and port while open (0), else 0x80000081.
    VComResult getPeer(VComSocketAddress* address, uint16_t* port);
    // process with the given connection number (the listener uses it for
    // its connections). 0x80000081 while not registered with the mapper.
    VComResult processWithConnection(IVComCallback* callback, uint8_t connection);

    // The driver handle, -1 when none. Read by the mapper on any thread.
    int32_t driverHandle() const { return handle_.load(std::memory_order_acquire); }
    int32_t mapperIndex() const { return mapperIndex_; }
    int32_t state() const { return state_; }
    uint16_t threadIndex() const { return threadIndex_; }
    // Main-thread views of the rings, for the owner's diagnostics.
    uint32_t receiveCount() const { return receiveRing_.count(); }
    uint32_t sendCount() const { return sendRing_.count(); }
    int32_t pendingReceiveCount() const { return pendingReceiveCount_; }
    bool sendInProgress() const { return sendInProgress_; }

protected:
    // Take and release the socket semaphore: enter answers the one it took
    // (number 0 when none), and leave gives back exactly that one, and only
    // while the tables it belongs to are still set up. Without it
    // (the system tables are not set up or full) the caller goes on
    // unguarded and a trace line says so.
    VsSemaphoreRef enterCriticalSection();
    void leaveCriticalSection(const VsSemaphoreRef& taken);
    // Under the socket semaphore: sets bits (and, with kEventReceived, the
    // receive result), wakes the target. 0.
    VComResult recordEvent(int32_t bits, int32_t receiveResult);
    // Wakes the target; the caller holds the socket semaphore.
    void wakeTarget();

    void setWakeupTarget(IVComWakeupFunction* wakeup);
    IVComWakeupFunction* wakeupTarget() const { return wakeup_; }
    // Registered with the mapper under index, holding handle, open.
    void markOpen(int32_t index, int32_t handle);
    void setState(int32_t state) { state_ = state; }
    // Copies and clears the event fields under the socket semaphore.
    SocketEvents takeEvents();
    // Stores the peer under the socket semaphore.
    void setPeer(const VComSocketAddress& address, uint16_t port);
    // The event fields, for an event operation that holds the semaphore.
    SocketEvents& eventFields() { return events_; }

    uint8_t* receiveBuffer() const { return m_pReceiveBuff; }
    HLIB::HDataStream<uint8_t>& receiveRing() { return receiveRing_; }
    HLIB::HDataStream<uint8_t>& sendRing() { return sendRing_; }
    void setPendingReceiveCount(int32_t count) { pendingReceiveCount_ = count; }
    void setSendInProgress(bool on) { sendInProgress_ = on; }

    int32_t socketId_ = 0;

private:
    IVComWakeupFunction* wakeup_ = nullptr; // written under the socket semaphore
    const uint16_t threadIndex_;
    int32_t mapperIndex_ = -1;
    std::atomic<int32_t> handle_{-1};
    int32_t state_ = kSocketClosed;
    uint8_t* m_pReceiveBuff = nullptr;
    uint8_t* m_pSendBuff = nullptr;
    HLIB::HDataStream<uint8_t> receiveRing_;
    HLIB::HDataStream<uint8_t> sendRing_;
    int32_t pendingReceiveCount_ = 0;
    bool sendInProgress_ = false;
    SocketEvents events_;
    VComSocketAddress peerAddress_;
    uint16_t peerPort_ = 0;
};

// The process-wide socket semaphore's number, creating it in the current
// system tables when needed; 0 when it cannot exist (no tables, or full).
uint16_t socketSemaphore();

} // namespace Quillet::VCOM
