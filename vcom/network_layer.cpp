// The network layer's requests: start, stop, open, accept, send, receive and
// close. Completions are made by the worker (network_worker.cpp).
#include "vcom/network_layer.h"

#include <optional>

#include "platform/threads.h"
#include "vcom/network_layer_internal.h"
#include "vcom/socket_primitives.h"
#include "vcom/vs_system.h"

namespace Quillet::VCOM {

namespace {

// Turns requests on numbered handles into state changes of fixed records, which a worker thread
// completes later. A handle is an index into the records: open claims a free one, accept and
// receive only mark a wait, send tries the socket at once, and close cancels what is outstanding.
// Requests on a handle check the layer state and the handle range first, then the record under the
// internal lock, since another thread may change it before that. Start and stop exchange atomic
// flags with the worker and poll them.
constexpr int16_t kWorkerPriority = 12;
constexpr int32_t kWorkerStackSize = 4096;
constexpr uint32_t kStartStopPollMs = 10;
// Sent counts come back as int32_t with negative values meaning failure, so a longer send could
// not report its count.
constexpr uint32_t kLargestSend = 0x7FFFFFFFu;

// vswsState is read and written under the interface semaphore when it exists.
class InterfaceGuard {
public:
    InterfaceGuard() { vsWaitSharedSemaphore(networkLayer().interfaceSemaphore, &taken_); }
    ~InterfaceGuard() {
        if (taken_.number != 0) {
            vsSignalSemaphore(taken_);
        }
    }
    InterfaceGuard(const InterfaceGuard&) = delete;
    InterfaceGuard& operator=(const InterfaceGuard&) = delete;

private:
    VsSemaphoreRef taken_;
};

// vswsStop installs this as the exit hook and then polls the flag. The release store makes what
// the calling thread wrote before it visible to the stopping thread.
void markWorkerLeftLoop() { networkLayer().workerLeftLoop.store(true, std::memory_order_release); }

void resetRecords() {
    for (auto& record : networkLayer().records) {
        record = SocketRecord{};
    }
}

DriverCode startCode(int32_t vsCode) {
    switch (vsCode) {
    case VS_NO_FREE_ENTRY:
        return DRV_NO_RESOURCE;
    case VS_NOT_SET_UP:
        return DRV_WRONG_STATE;
    default:
        return DRV_FAILED;
    }
}

// The record that a request on a handle is made on, found under the
// internal lock, which the lookup holds for its scope. record() is the
// record, or null and code() says why, checked in this order:
// DRV_WRONG_STATE while the layer is not running and DRV_INVALID_ARGUMENT
// for a handle outside 0 .. 63 (both without the lock), DRV_NOT_OPEN for a
// record that is not open. With a kind: DRV_NOT_OPEN for a record without a
// socket, DRV_WRONG_STATE for a record of another kind.
class RecordLookup {
public:
    explicit RecordLookup(int32_t handle) { find(handle); }
    RecordLookup(int32_t handle, RecordKind kind) {
        find(handle);
        if (record_ == nullptr) {
            return;
        }
        if (record_->slot < 0) {
            fail(DRV_NOT_OPEN);
        } else if (record_->type != kind) {
            fail(DRV_WRONG_STATE);
        }
    }
    RecordLookup(const RecordLookup&) = delete;
    RecordLookup& operator=(const RecordLookup&) = delete;

    SocketRecord* record() const { return record_; }
    DriverCode code() const { return code_; }

private:
    void find(int32_t handle) {
        if (vswsState() != kLayerRunning) {
            code_ = DRV_WRONG_STATE;
            return;
        }
        if (handle < 0 || handle >= kRecordCount) {
            code_ = DRV_INVALID_ARGUMENT;
            return;
        }
        lock_.emplace();
        SocketRecord& record = networkLayer().records[handle];
        if (record.state != RecordState::Open) {
            code_ = DRV_NOT_OPEN;
            return;
        }
        record_ = &record;
    }
    void fail(DriverCode code) {
        record_ = nullptr;
        code_ = code;
    }

    std::optional<InternalLockGuard> lock_;
    SocketRecord* record_ = nullptr;
    DriverCode code_ = DRV_SUCCESS;
};

void freeRecord(SocketRecord& record) { record = SocketRecord{}; }

// Cancels a connection's send and receive on a close.
void cancelRequests(SocketRecord& record, int32_t handle) {
    // AllSent counts as outstanding too: its bytes are with the socket, but the completion is
    // still to be reported, so the callback gets DRV_NOT_OPEN. The state is Finished during the
    // callback and Idle after it. A request already Finished is reset without a report. vswsClose
    // calls this with its lock guard in place, so the callback runs inside that guard.
    if (record.sendState == SendState::Sending || record.sendState == SendState::AllSent) {
        record.sendState = SendState::Finished;
        reportCompletion(record, handle, kEventSendFinished, DRV_NOT_OPEN);
        record.sendState = SendState::Idle;
    } else if (record.sendState == SendState::Finished) {
        record.sendState = SendState::Idle;
    }
    if (record.receiveState == ReceiveState::Waiting) {
        record.receiveState = ReceiveState::Finished;
        reportCompletion(record, handle, kEventReceiveFinished, DRV_NOT_OPEN);
        record.receiveState = ReceiveState::Idle;
    } else if (record.receiveState == ReceiveState::Finished) {
        record.receiveState = ReceiveState::Idle;
    }
}

} // namespace

NetworkLayer& networkLayer() {
    static NetworkLayer layer;
    return layer;
}

void reportCompletion(const SocketRecord& record, int32_t handle, int32_t type, DriverResult value) {
    if ((record.callbackFlags & kCallbackMode) != 0 && record.callback != nullptr) {
        const DriverEvent event{type, value.raw()};
        record.callback(handle, &event);
    }
}

// Unlike vswsClose, this reports no cancelled requests and ignores connection counts, since every
// record goes. It takes no lock itself.
void closeAllRecords() {
    NetworkLayer& layer = networkLayer();
    for (auto& record : layer.records) {
        if (record.slot >= 0) {
            vswsCloseSocket(record.slot);
        }
        freeRecord(record);
    }
}

void setLayerState(int32_t state) {
    InterfaceGuard guard;
    networkLayer().state.store(state, std::memory_order_release);
}

uint64_t vswsLoopPasses() { return networkLayer().loopPasses.load(std::memory_order_relaxed); }

uint64_t vswsSocketWaits() { return networkLayer().socketWaits.load(std::memory_order_relaxed); }

uint64_t vswsWakeSignals() { return networkLayer().wakeSignals.load(std::memory_order_relaxed); }

void wakeWorker() {
    NetworkLayer& layer = networkLayer();
    // One signal on its way is enough, however many requests follow it
    // before the worker looks again. Sequentially consistent with the
    // worker's clearing of the flag before it builds its sets: either the
    // worker's build sees this request's change, or this call sees the flag
    // cleared and signals.
    if (layer.wakePending.exchange(true)) {
        return;
    }
    // Counted as a user of the write end while it is used, so that the
    // worker closes a broken channel only when nobody writes to it.
    layer.wakeSignallers.fetch_add(1);
    const platform::SocketHandle end = layer.wakeWriteEnd.load();
    platform::WakeChannel channel;
    channel.writeEnd = end;
    if (end == platform::kInvalidSocket || platform::wakeChannelSignal(channel) != 0) {
        layer.wakeBroken.store(true);
    } else {
        layer.wakeSignals.fetch_add(1, std::memory_order_relaxed);
    }
    layer.wakeSignallers.fetch_sub(1);
}

uint16_t vswsWorkerThread() { return networkLayer().workerThread; }

// ---- Start and stop -----------------------------------------------------------

DriverCode vswsStart() {
    NetworkLayer& layer = networkLayer();
    if (vswsState() != kLayerStopped) {
        return DRV_SUCCESS;
    }
    // Everything a start needs is set up anew, so that the layer starts
    // again after a stop, also across vsExit and vsInit.
    vsEnsureSemaphore(layer.interfaceSemaphore, 1, "VSWSIF");
    layer.workerStarted.store(false);
    layer.stopRequested.store(false);
    layer.workerLeftLoop.store(false);
    layer.exitHook.store(nullptr);
    layer.wakePending.store(false);
    layer.wakeBroken.store(false);
    resetRecords();

    uint16_t thread = 0;
    const int32_t created = vsCreateThread(&thread, networkWorkerMain, kWorkerPriority, kWorkerStackSize, "VSSOCK");
    if (created != VS_OK) {
        return startCode(created);
    }
    if (vsStartThread(thread) != VS_OK) {
        vsDeleteThread(thread);
        return DRV_FAILED;
    }
    layer.workerThread = thread;
    setLayerState(kLayerStarting);
    while (!layer.workerStarted.load(std::memory_order_acquire)) {
        platform::sleepMs(kStartStopPollMs);
    }
    setLayerState(kLayerRunning);
    return DRV_SUCCESS;
}

DriverCode vswsStop() {
    NetworkLayer& layer = networkLayer();
    if (vswsState() != kLayerRunning) {
        return DRV_SUCCESS;
    }
    layer.exitHook.store(markWorkerLeftLoop, std::memory_order_release);
    layer.stopRequested.store(true);
    wakeWorker();
    while (!layer.workerLeftLoop.load(std::memory_order_acquire)) {
        platform::sleepMs(kStartStopPollMs);
    }
    // The worker's entry is freed here, so that starts and stops do not use
    // up the thread table.
    vsDeleteThread(layer.workerThread);
    layer.workerThread = 0;
    setLayerState(kLayerStopped);
    return DRV_SUCCESS;
}

int32_t vswsState() {
    InterfaceGuard guard;
    return networkLayer().state.load(std::memory_order_acquire);
}

// ---- Requests ---------------------------------------------------------------

DriverResult vswsOpen(const OpenParameters& openParameters, int32_t callbackFlags, DriverCallback callback) {
    const int32_t family = openParameters.address.family;
    if (family != kFamilyIPv4 && family != kFamilyIPv6) {
        return DRV_INVALID_ARGUMENT;
    }
    if (vswsState() != kLayerRunning) {
        return DRV_WRONG_STATE;
    }
    if (openParameters.kind != kOpenStreamListener) {
        return DRV_INVALID_ARGUMENT;
    }
    NetworkLayer& layer = networkLayer();
    InternalLockGuard lock;
    int32_t handle = -1;
    for (int32_t i = 0; i < kRecordCount; ++i) {
        if (layer.records[i].state == RecordState::Free) {
            handle = i;
            break;
        }
    }
    if (handle < 0) {
        return DRV_NO_RESOURCE;
    }
    SocketRecord& record = layer.records[handle];
    record = SocketRecord{};
    record.state = RecordState::Opening;
    record.parameters = openParameters;
    record.callbackFlags = callbackFlags;
    record.callback = callback;
    record.type = RecordKind::Listener;

    int32_t slot = -1;
    const DriverCode opened = vswsCreateListener(openParameters.address, &slot);
    if (opened != DRV_SUCCESS) {
        freeRecord(record);
        return opened;
    }
    socketSlots()[slot].owner = &layer;
    socketSlots()[slot].recordIndex = handle;
    record.acceptState = AcceptState::Idle;
    record.acceptedSlot = -1;
    record.slot = slot;
    record.state = RecordState::Open;
    return DriverResult::fromRaw(handle);
}

DriverResult vswsAccept(int32_t handle, SocketAddressRecord* addressOut) {
    const RecordLookup found(handle, RecordKind::Listener);
    if (found.record() == nullptr) {
        return found.code();
    }
    SocketRecord& record = *found.record();
    if (addressOut == nullptr) {
        return DRV_INVALID_ARGUMENT;
    }
    if (record.acceptState == AcceptState::Idle) {
        record.addressOut = addressOut;
        record.acceptState = AcceptState::Waiting;
        wakeWorker();
    }
    return DRV_PENDING;
}

DriverResult vswsSend(int32_t handle, const uint8_t* data, uint32_t length) {
    const RecordLookup found(handle, RecordKind::Connection);
    if (found.record() == nullptr) {
        return found.code();
    }
    SocketRecord& record = *found.record();
    if (data == nullptr || length == 0 || length > kLargestSend) {
        return DRV_INVALID_ARGUMENT;
    }
    if (record.sendState != SendState::Idle) {
        return DRV_PENDING;
    }
    record.sendData = data;
    record.sendLength = length;
    record.sendDone = 0;
    record.sendError = DRV_SUCCESS;
    const DriverResult sent = vswsSendBytes(record.slot, data, length, nullptr);
    if (!sent.failed()) {
        record.sendDone = static_cast<uint32_t>(sent.value());
        record.sendState = static_cast<uint32_t>(sent.value()) >= length ? SendState::AllSent : SendState::Sending;
        wakeWorker();
        return DRV_PENDING;
    }
    if (sent == DRV_PENDING) {
        record.sendState = SendState::Sending;
        wakeWorker();
        return DRV_PENDING;
    }
    record.sendState = SendState::Idle;
    return sent.code();
}

DriverResult vswsReceive(int32_t handle, uint8_t* buffer) {
    const RecordLookup found(handle, RecordKind::Connection);
    if (found.record() == nullptr) {
        return found.code();
    }
    SocketRecord& record = *found.record();
    if (buffer == nullptr) {
        return DRV_INVALID_ARGUMENT;
    }
    if (record.receiveState == ReceiveState::Idle) {
        record.receiveBuffer = buffer;
        record.receiveLength = kReceiveLength;
        record.receiveState = ReceiveState::Waiting;
        wakeWorker();
    }
    return DRV_PENDING;
}

DriverCode vswsClose(int32_t handle, bool* released) {
    if (released != nullptr) {
        *released = false;
    }
    const RecordLookup found(handle);
    if (found.record() == nullptr) {
        return found.code();
    }
    NetworkLayer& layer = networkLayer();
    SocketRecord& record = *found.record();
    if (record.type == RecordKind::Listener && record.connectionCount != 0) {
        return DRV_WRONG_STATE;
    }
    // The slot is freed even when the close reports an error, so the record
    // has nothing left to close and is freed as well.
    const DriverCode closed = record.slot >= 0 ? vswsCloseSocket(record.slot) : DRV_SUCCESS;
    record.slot = -1;
    if (record.type == RecordKind::Connection) {
        if (record.parent >= 0 && record.parent < kRecordCount && layer.records[record.parent].connectionCount > 0) {
            --layer.records[record.parent].connectionCount;
        }
        cancelRequests(record, handle);
    }
    freeRecord(record);
    // The worker may be waiting on the closed socket: it builds its sets
    // anew rather than wait on a descriptor that may be reused.
    wakeWorker();
    if (released != nullptr) {
        *released = true;
    }
    return closed;
}

void takeInternalLock(VsSemaphoreRef* taken) {
    vsEnsureAndWaitSemaphore(networkLayer().internalLock, 1, "VSWSINT", taken);
}

void releaseInternalLock(VsSemaphoreRef& taken) {
    if (taken.number != 0) {
        vsSignalSemaphore(taken);
        taken = VsSemaphoreRef{};
    }
}

DriverCode vswsInternalLock(uint16_t selector, uint16_t take) {
    if (selector != 0) {
        return DRV_INVALID_ARGUMENT;
    }
    // What was taken is kept in the layer, guarded by the lock itself: only
    // its holder writes it, after taking and before giving back.
    NetworkLayer& layer = networkLayer();
    if (take != 0) {
        VsSemaphoreRef taken;
        takeInternalLock(&taken);
        layer.internalLockTaken = taken;
    } else {
        VsSemaphoreRef taken = layer.internalLockTaken;
        layer.internalLockTaken = VsSemaphoreRef{};
        releaseInternalLock(taken);
    }
    return DRV_SUCCESS;
}

DriverResult vswsLocalPort(int32_t handle) {
    const RecordLookup found(handle);
    if (found.record() == nullptr) {
        return found.code();
    }
    return vswsSlotLocalPort(found.record()->slot);
}

} // namespace Quillet::VCOM
