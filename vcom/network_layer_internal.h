// Inside the network layer: its records and process-wide state, shared by
// the request side and the worker, and visible to diagnostics and tests.
// Record fields may only be touched while holding the internal lock.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/sockets.h"
#include "vcom/network_layer.h"
#include "vcom/vs_system.h"

namespace Quillet::VCOM {

// A record's state.
enum class RecordState : int32_t { Free = 0, Opening = 1, Open = 3 };

// What an open record is.
enum class RecordKind : int32_t { None = 0, Listener = 3, Connection = 4 };

// Listener acceptState.
enum class AcceptState : int32_t { Idle = 0, Waiting = 1, Accepting = 2 };

// Connection sendState.
enum class SendState : int32_t { Idle = 0, Sending = 2, AllSent = 3, Finished = 4 };

// Connection receiveState.
enum class ReceiveState : int32_t { Idle = 0, Waiting = 2, Finished = 3 };

struct SocketRecord {
    RecordState state = RecordState::Free;
    OpenParameters parameters;
    int32_t callbackFlags = 0;
    DriverCallback callback = nullptr;
    int32_t slot = -1;
    RecordKind type = RecordKind::None;
    // Listener.
    AcceptState acceptState = AcceptState::Idle;
    SocketAddressRecord peerAddress;
    int32_t acceptedSlot = -1;
    SocketAddressRecord* addressOut = nullptr;
    int32_t connectionCount = 0;
    // Connection.
    SendState sendState = SendState::Idle;
    const uint8_t* sendData = nullptr;
    uint32_t sendLength = 0;
    uint32_t sendDone = 0;              // bytes sent so far
    DriverCode sendError = DRV_SUCCESS; // a failed send's code, kept outside callback mode
    ReceiveState receiveState = ReceiveState::Idle;
    uint8_t* receiveBuffer = nullptr;
    uint32_t receiveLength = 0;
    DriverResult receiveResult = DRV_SUCCESS; // bytes received or the code, kept outside callback mode
    int32_t parent = -1;
};

struct NetworkLayer {
    std::atomic<int32_t> state{kLayerStopped}; // written under the interface semaphore
    VsSemaphoreRef interfaceSemaphore;         // "VSWSIF"; used under the table lock
    VsSemaphoreRef internalLock;               // "VSWSINT"; used under the table lock
    VsSemaphoreRef internalLockTaken;          // what vswsInternalLock took; its holder's
    std::atomic<bool> workerStarted{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> workerLeftLoop{false};
    std::atomic<void (*)()> exitHook{nullptr};
    uint16_t workerThread = 0;            // thread-table number; caller thread only
    std::atomic<uint64_t> loopPasses{0};  // passes of the worker's loop, for diagnostics
    std::atomic<uint64_t> socketWaits{0}; // the worker's waits on its sockets, for diagnostics
    // Waking the worker. The worker owns the channel (makes it, drains it,
    // closes it); any thread signals it through the published write end.
    platform::WakeChannel wake; // the worker's
    std::atomic<platform::SocketHandle> wakeWriteEnd{platform::kInvalidSocket};
    std::atomic<uint32_t> wakeSignallers{0}; // threads using wakeWriteEnd right now
    std::atomic<bool> wakePending{false};    // a signal is on its way since the worker's last look
    std::atomic<bool> wakeBroken{false};     // a signal failed: the channel must be made anew
    std::atomic<uint64_t> wakeSignals{0};    // signals written, for diagnostics
    // Tests: called by the worker after it has built its sets, right before
    // it waits, so that a test can make a request in that gap.
    std::atomic<void (*)()> beforeWaitHook{nullptr};
    SocketRecord records[kRecordCount];
};

NetworkLayer& networkLayer();

// Takes the internal lock ("VSWSINT", made on its first use) and stores in
// *taken what was taken, for releaseInternalLock; *taken names nothing when
// there is no lock to take (no system tables, or none free), and the layer
// then goes on unlocked, as every owner of a table semaphore does.
void takeInternalLock(VsSemaphoreRef* taken);
// Gives back what takeInternalLock took, and only that: when the tables
// were set up anew meanwhile, the lock of the new tables is not touched.
void releaseInternalLock(VsSemaphoreRef& taken);

// Holds the internal lock for a scope.
class InternalLockGuard {
public:
    InternalLockGuard() { takeInternalLock(&taken_); }
    ~InternalLockGuard() { releaseInternalLock(taken_); }
    InternalLockGuard(const InternalLockGuard&) = delete;
    InternalLockGuard& operator=(const InternalLockGuard&) = delete;

private:
    VsSemaphoreRef taken_;
};

// Tells the worker that a request changed what it waits for, so that it
// builds its sets anew at once: the first request since the worker last
// built them signals the wake channel, later ones find a signal on its way
// and add nothing. Any thread; no lock needed (requests call it under the
// internal lock, after their change).
void wakeWorker();

// Calls the record's callback with (handle, {type, value}) in callback mode.
void reportCompletion(const SocketRecord& record, int32_t handle, int32_t type, DriverResult value);
// Closes the sockets of all records still open and frees them, without
// callbacks (the worker does this when it stops). Internal lock held.
void closeAllRecords();
// Writes vswsState under the interface semaphore.
void setLayerState(int32_t state);
// The worker thread's entry.
unsigned networkWorkerMain(void* unused);

// Diagnostics: passes of the worker's loop so far, its waits on its sockets
// (each a round trip to the wine server under Wine), signals written to its
// wake channel, and the worker's thread-table number (0 when it does not run).
uint64_t vswsLoopPasses();
uint64_t vswsSocketWaits();
uint64_t vswsWakeSignals();
uint16_t vswsWorkerThread();

} // namespace Quillet::VCOM
