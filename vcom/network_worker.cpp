// The network worker "VSSOCK": waits on every socket that has a request
// outstanding and completes the requests that became possible.
#include <cstdint>

#include "platform/sockets.h"
#include "platform/threads.h"
#include "vcom/network_layer_internal.h"
#include "vcom/socket_primitives.h"
#include "vcom/vs_system.h"

namespace Quillet::VCOM {

namespace {

constexpr uint32_t kPollCapacity = 64;
// With a sound wake channel the worker sleeps until a socket is ready or a
// request signals it; the long limit only bounds how late a request is seen
// should a signal fail and no socket wake the worker either. Without a
// channel it falls back to short steps.
constexpr uint32_t kWakeWaitMicroseconds = 5000000;
constexpr uint32_t kFallbackWaitMicroseconds = 1000;
constexpr uint32_t kIdleSleepMs = 1;
// Passes between attempts to make a wake channel that could not be made.
constexpr uint32_t kWakeRetryPasses = 100;

// The sockets of one pass and, for each, the slot and record it was entered
// for; one entry more for the wake channel.
struct PollSet {
    platform::SocketPollEntry entries[kPollCapacity + 1];
    int32_t slots[kPollCapacity];
    int32_t records[kPollCapacity];
    uint32_t count = 0;
};

// Enters every open record's socket that waits for an accept, a receive or
// a send. True when any socket was entered.
bool buildPollSet(PollSet& set) {
    NetworkLayer& layer = networkLayer();
    const SocketSlot* slots = socketSlots();
    set.count = 0;
    InternalLockGuard lock;
    for (int32_t i = 0; i < kSocketSlotCount && set.count < kPollCapacity; ++i) {
        const SocketSlot& slot = slots[i];
        if (slot.inUse == 0 || slot.owner != &layer || slot.recordIndex < 0 || slot.recordIndex >= kRecordCount ||
            slot.socket == platform::kInvalidSocket) {
            continue;
        }
        const SocketRecord& record = layer.records[slot.recordIndex];
        if (record.state != RecordState::Open) {
            continue;
        }
        bool read = false;
        bool write = false;
        if (record.type == RecordKind::Listener) {
            read = record.acceptState == AcceptState::Waiting;
        } else if (record.type == RecordKind::Connection) {
            read = record.receiveState == ReceiveState::Waiting;
            // A send whose bytes have all gone out waits for nothing: the
            // pass reports it (reportFinishedSends) rather than wait until
            // the socket is writable, which it nearly always is at once.
            write = record.sendState == SendState::Sending;
        }
        if (!read && !write) {
            continue;
        }
        platform::SocketPollEntry& entry = set.entries[set.count];
        entry = platform::SocketPollEntry{};
        entry.socket = slot.socket;
        // No exceptions are asked for: besides a failed connect, which no
        // record here makes, they report urgent data, which nothing reads,
        // so a socket that has some would be ready on every pass. An error
        // pending on a sending socket comes as failed instead.
        entry.wantRead = read;
        entry.wantWrite = write;
        set.slots[set.count] = i;
        set.records[set.count] = slot.recordIndex;
        ++set.count;
    }
    return set.count != 0;
}

// ---- Completions --------------------------------------------------------------

// Listener readable: accept the connection into a new record and report it.
void completeAccept(int32_t handle, SocketRecord& listener) {
    if (listener.acceptState != AcceptState::Waiting) {
        return;
    }
    NetworkLayer& layer = networkLayer();
    SocketAddressRecord peer;
    int32_t acceptedSlot = -1;
    const DriverCode accepted = vswsAcceptConnection(listener.slot, &peer, &acceptedSlot);
    if (accepted == DRV_PENDING) {
        return; // nothing waited after all; keep waiting
    }
    DriverResult value = accepted;
    if (accepted == DRV_SUCCESS) {
        listener.peerAddress = peer;
        listener.acceptedSlot = acceptedSlot;
        listener.acceptState = AcceptState::Accepting;
        ++listener.connectionCount;
        int32_t created = -1;
        for (int32_t i = kRecordCount - 1; i >= 0; --i) {
            if (layer.records[i].state == RecordState::Free) {
                created = i;
                break;
            }
        }
        if (created < 0) {
            vswsCloseSocket(acceptedSlot);
            listener.acceptedSlot = -1;
            --listener.connectionCount;
            value = DRV_NO_RESOURCE;
        } else {
            SocketRecord& connection = layer.records[created];
            connection = SocketRecord{};
            connection.state = RecordState::Open;
            connection.type = RecordKind::Connection;
            connection.parent = handle;
            connection.slot = acceptedSlot;
            connection.parameters.kind = listener.parameters.kind;
            connection.parameters.address = peer;
            connection.callbackFlags = listener.callbackFlags;
            connection.callback = listener.callback;
            socketSlots()[acceptedSlot].owner = &layer;
            socketSlots()[acceptedSlot].recordIndex = created;
            if (listener.addressOut != nullptr) {
                *listener.addressOut = peer;
            }
            value = DriverResult::fromRaw(created);
        }
    }
    // A failed accept (no free slot, the peer gave up) is reported like a
    // missing record, so that the listener's owner asks for the next one.
    reportCompletion(listener, handle, kEventAcceptFinished, value);
    listener.acceptState = AcceptState::Idle;
}

// Connection readable: receive into the request's buffer and report it.
void completeReceive(int32_t handle, SocketRecord& connection) {
    if (connection.receiveState != ReceiveState::Waiting) {
        return;
    }
    const DriverResult received =
        vswsReceiveBytes(connection.slot, connection.receiveBuffer, connection.receiveLength, nullptr);
    if (received == DRV_PENDING) {
        return; // not readable after all; keep waiting
    }
    connection.receiveState = ReceiveState::Finished;
    if ((connection.callbackFlags & kCallbackMode) != 0 && connection.callback != nullptr) {
        reportCompletion(connection, handle, kEventReceiveFinished, received);
        connection.receiveState = ReceiveState::Idle;
    } else {
        connection.receiveResult = received;
    }
}

// Connection writable: send the rest of the request, or report it once all
// bytes went out.
void stepSend(int32_t handle, SocketRecord& connection) {
    const bool callbackMode = (connection.callbackFlags & kCallbackMode) != 0 && connection.callback != nullptr;
    if (connection.sendState == SendState::Sending) {
        const uint32_t done = connection.sendDone;
        const DriverResult sent =
            vswsSendBytes(connection.slot, connection.sendData + done, connection.sendLength - done, nullptr);
        if (sent == DRV_PENDING) {
            return; // not writable after all; keep sending
        }
        if (sent.failed()) {
            connection.sendState = SendState::Finished;
            if (callbackMode) {
                reportCompletion(connection, handle, kEventSendFinished, sent);
                connection.sendState = SendState::Idle;
            } else {
                connection.sendError = sent.code();
            }
            return;
        }
        connection.sendDone += static_cast<uint32_t>(sent.value());
        if (connection.sendDone >= connection.sendLength) {
            connection.sendState = SendState::AllSent;
        }
    } else if (connection.sendState == SendState::AllSent) {
        connection.sendState = SendState::Finished;
        if (callbackMode) {
            reportCompletion(connection, handle, kEventSendFinished,
                             DriverResult::fromRaw(static_cast<int32_t>(connection.sendDone)));
            connection.sendState = SendState::Idle;
        }
    }
}

using CompletionHandler = void (*)(int32_t handle, SocketRecord& record);

struct HandlerRow {
    RecordKind type;
    CompletionHandler readable;
    CompletionHandler writable;
};

// What a ready socket runs, by record type and readiness. A listener never
// waits for writing.
constexpr HandlerRow kHandlers[] = {
    {RecordKind::Listener, completeAccept, nullptr},
    {RecordKind::Connection, completeReceive, stepSend},
};

const HandlerRow* handlersFor(RecordKind type) {
    for (const HandlerRow& row : kHandlers) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

// Reports every send whose bytes have all gone out, under the internal
// lock, as stepSend does once the socket is writable. A send needs no wait
// for that: under Wine a wait on a socket that is ready at once costs
// several round trips to the wine server, which meanwhile polls the ready
// socket over and over until the worker has taken the result. True when
// any was reported; the callbacks may have made new requests.
bool reportFinishedSends() {
    NetworkLayer& layer = networkLayer();
    const SocketSlot* slots = socketSlots();
    bool reported = false;
    InternalLockGuard lock;
    for (int32_t handle = 0; handle < kRecordCount; ++handle) {
        SocketRecord& record = layer.records[handle];
        if (record.state != RecordState::Open || record.type != RecordKind::Connection ||
            record.sendState != SendState::AllSent || record.slot < 0 || record.slot >= kSocketSlotCount) {
            continue;
        }
        const SocketSlot& slot = slots[record.slot];
        if (slot.inUse == 0 || slot.owner != &layer || slot.recordIndex != handle) {
            continue;
        }
        stepSend(handle, record);
        reported = true;
    }
    return reported;
}

// True while the entry's slot and record are still the ones it was entered
// for: a request may have closed them since the wait began.
bool stillCurrent(const PollSet& set, uint32_t i) {
    const SocketSlot& slot = socketSlots()[set.slots[i]];
    const SocketRecord& record = networkLayer().records[set.records[i]];
    return slot.inUse != 0 && slot.socket == set.entries[i].socket && slot.recordIndex == set.records[i] &&
           record.state == RecordState::Open && record.slot == set.slots[i];
}

void dispatch(const PollSet& set) {
    NetworkLayer& layer = networkLayer();
    for (uint32_t i = 0; i < set.count; ++i) {
        const platform::SocketPollEntry& entry = set.entries[i];
        // A pending error makes every wanted direction ready: the socket
        // call then reports the error instead of the loop spinning on it.
        const bool readable = entry.wantRead && (entry.readable || entry.failed);
        const bool writable = entry.wantWrite && (entry.writable || entry.failed);
        if (!readable && !writable) {
            continue;
        }
        InternalLockGuard lock;
        const int32_t handle = set.records[i];
        if (readable && stillCurrent(set, i)) {
            const HandlerRow* row = handlersFor(layer.records[handle].type);
            if (row != nullptr && row->readable != nullptr) {
                row->readable(handle, layer.records[handle]);
            }
        }
        if (writable && stillCurrent(set, i)) {
            const HandlerRow* row = handlersFor(layer.records[handle].type);
            if (row != nullptr && row->writable != nullptr) {
                row->writable(handle, layer.records[handle]);
            }
        }
    }
}

// Makes the wake channel and publishes its write end; invalid when it
// cannot be made.
void openWakeChannel(NetworkLayer& layer) {
    if (platform::wakeChannelOpen(&layer.wake) != 0) {
        layer.wake = platform::WakeChannel{};
    }
    layer.wakeWriteEnd.store(layer.wake.writeEnd);
}

// Withdraws the write end, waits until no request still writes to it, and
// closes the channel.
void closeWakeChannel(NetworkLayer& layer) {
    layer.wakeWriteEnd.store(platform::kInvalidSocket);
    while (layer.wakeSignallers.load() != 0) {
        platform::sleepMs(0);
    }
    platform::wakeChannelClose(&layer.wake);
}

// A wake-up after a request: the signals are taken, so that the next wait
// sleeps again; a channel that fails is marked for making anew.
void drainWakeChannel(NetworkLayer& layer) {
    if (platform::wakeChannelDrain(layer.wake) != 0) {
        layer.wakeBroken.store(true);
    }
}

void wakeForStop() { wakeWorker(); }

} // namespace

namespace {

// Makes the wake channel anew when a signal through it failed, or, while
// there is none, after every kWakeRetryPasses passes.
void keepWakeChannel(NetworkLayer& layer, uint32_t& passesWithoutChannel) {
    if (layer.wakeBroken.exchange(false) ||
        (layer.wake.readEnd == platform::kInvalidSocket && ++passesWithoutChannel >= kWakeRetryPasses)) {
        passesWithoutChannel = 0;
        closeWakeChannel(layer);
        openWakeChannel(layer);
    }
}

// Waits until a socket of the sets or the wake channel is ready, then
// reports what is ready; sleeps a pause when there is nothing to wait on.
void waitAndDispatch(NetworkLayer& layer, PollSet& set) {
    const bool channel = layer.wake.readEnd != platform::kInvalidSocket;
    const bool any = buildPollSet(set);
    if (!any && !channel) {
        platform::sleepMs(kIdleSleepMs);
        return;
    }
    uint32_t count = set.count;
    if (channel) {
        platform::SocketPollEntry& entry = set.entries[count++];
        entry = platform::SocketPollEntry{};
        entry.socket = layer.wake.readEnd;
        entry.wantRead = true;
    }
    if (void (*hook)() = layer.beforeWaitHook.load(std::memory_order_acquire)) {
        hook();
    }
    // A failing wait is ignored; the next pass builds the set anew. The
    // pause keeps a wait that fails at once from spinning, and the
    // channel is checked, since a broken one may be why it failed.
    layer.socketWaits.fetch_add(1, std::memory_order_relaxed);
    const int32_t ready =
        platform::sockPoll({set.entries, count}, channel ? kWakeWaitMicroseconds : kFallbackWaitMicroseconds);
    if (ready > 0) {
        if (channel && (set.entries[set.count].readable || set.entries[set.count].failed)) {
            drainWakeChannel(layer);
        }
        dispatch(set);
    } else if (ready < 0) {
        if (channel) {
            drainWakeChannel(layer);
        }
        platform::sleepMs(kIdleSleepMs);
    }
}

// One pass of the worker: the wake channel looked after, finished sends
// reported, then one wait and what it found.
void workerPass(NetworkLayer& layer, PollSet& set, uint32_t& passesWithoutChannel) {
    layer.loopPasses.fetch_add(1, std::memory_order_relaxed);
    // Requests from here on signal anew; those before are in the sets.
    layer.wakePending.store(false);
    keepWakeChannel(layer, passesWithoutChannel);
    // A callback of a reported send may have made a request that the sets
    // must see: the pass begins again rather than wait.
    if (reportFinishedSends()) {
        return;
    }
    waitAndDispatch(layer, set);
}

// The worker's end: every record and the wake channel closed, the layer
// stopped when its thread-table entry stopped it, the exit hook, the
// sockets' clean-up and the thread's end.
void endWorker(NetworkLayer& layer, bool tableStop, bool socketsReady) {
    {
        InternalLockGuard lock;
        closeAllRecords();
    }
    closeWakeChannel(layer);
    if (tableStop) {
        setLayerState(kLayerStopped);
    }
    void (*hook)() = layer.exitHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook();
    }
    if (socketsReady) {
        platform::socketsCleanup();
    }
    vsEndThread();
}

} // namespace

unsigned networkWorkerMain(void*) {
    NetworkLayer& layer = networkLayer();
    platform::threadNameCurrent("VSSOCK");
    const bool socketsReady = platform::socketsStartup() == 0;
    if (socketsReady) {
        resetSocketSlots();
    }
    openWakeChannel(layer);
    // The layer stops the worker through its own flag; a stop request of its
    // thread-table entry stops it as well (and wakes it through the channel),
    // so that vsExit without vswsStop does not leave it running on released
    // semaphores.
    const uint16_t self = vsCurrentThread();
    vsSetThreadWaker(self, wakeForStop);
    bool tableStop = false;
    layer.workerStarted.store(true, std::memory_order_release);

    PollSet set;
    uint32_t passesWithoutChannel = 0;
    while (!layer.stopRequested.load() && !tableStop) {
        workerPass(layer, set, passesWithoutChannel);
        // The stop flag is read rather than the event polled: under Wine a
        // wait, even one that only checks, is a round trip to the wine
        // server.
        tableStop = vsThreadStopRequested(self);
    }
    vsSetThreadWaker(self, nullptr);
    endWorker(layer, tableStop, socketsReady);
    return 0;
}

} // namespace Quillet::VCOM
