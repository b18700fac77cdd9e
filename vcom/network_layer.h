// The network layer: non-blocking socket requests that complete later. A
// caller opens a listening socket, asks it to accept, asks a connection to
// send or receive, and closes handles; one worker thread, "VSSOCK", waits on
// all sockets and completes the requests that became possible, reporting each
// completion through the callback that the socket's opener supplied.
//
// Handles are record indices 0 .. 63. Results are driver codes
// (driver_codes.h): a non-negative value on success, DRV_PENDING when the
// request completes later, another negative code on failure.
//
// Threads and locks: requests, vswsStart and vswsStop come from one caller
// thread (the host's main thread); completions run on the worker. Both hold
// the layer's internal lock ("VSWSINT", not re-entrant), so a callback must
// not call the request operations of this layer. Lock order: internal lock,
// then whatever the callbacks take.
//
// The layer needs the system tables (vsInit, vs_system.h). It can be stopped
// and started again, also across vsExit and vsInit.
#pragma once
#include <cstdint>

#include "vcom/driver_codes.h"
#include "vcom/socket_address.h"

namespace Quillet::VCOM {

constexpr int32_t kRecordCount = 64;
constexpr uint32_t kReceiveLength = 10000; // bytes a receive asks for; its buffer holds as many

// Layer states (vswsState).
constexpr int32_t kLayerStopped = 0;
constexpr int32_t kLayerStarting = 1;
constexpr int32_t kLayerRunning = 2;

// Open kinds.
constexpr int32_t kOpenStreamListener = 1;

// Callback flags: completions are reported through the callback.
constexpr int32_t kCallbackMode = 0x40;

// Completion event types.
enum DriverEventType : int32_t {
    kEventAcceptFinished = 0,   // value: the new connection's handle, or a negative code
    kEventConnectFinished = 1,  // reserved
    kEventSendFinished = 2,     // value: bytes sent, or a negative code
    kEventReceiveFinished = 3,  // value: bytes received, 0 when the peer closed, or a negative code
    kEventDatagramSent = 4,     // reserved
    kEventDatagramReceived = 5, // reserved
};

struct DriverEvent {
    int32_t type;
    int32_t value;
};

// Receives completions: the handle of the record that the request was made
// on (for an accept: the listener) and the event. Runs with the internal
// lock held, on the worker, or on the thread of vswsClose for the
// cancellations of a close.
using DriverCallback = void (*)(int32_t handle, const DriverEvent* event);

struct OpenParameters {
    int32_t kind = kOpenStreamListener;
    SocketAddressRecord address; // family, address bytes, scope and port
};

// Starts the worker and waits until it runs. 0 when started or already
// running. DRV_WRONG_STATE without the system tables, DRV_NO_RESOURCE when
// the thread table is full, DRV_FAILED when the thread cannot start; the
// layer then stays stopped.
int32_t vswsStart();

// Stops the worker and waits until it has ended (no time limit; a pass of
// its loop lasts about a millisecond). Sockets still open are closed
// without callbacks and their records freed. 0, also when not running.
int32_t vswsStop();

// kLayerStopped, kLayerStarting or kLayerRunning.
int32_t vswsState();

// Opens a stream listener on openParameters' address and port: the handle,
// or DRV_INVALID_ARGUMENT (family other than IPv4 / IPv6, an IPv6 address,
// which cannot be opened, or a kind other than kOpenStreamListener),
// DRV_WRONG_STATE (not running), DRV_NO_RESOURCE (no record or slot free),
// or the mapped socket error (a port in use gives DRV_WRONG_STATE).
// With kCallbackMode in callbackFlags and a callback, completions of this
// listener and of its connections are reported through callback.
[[nodiscard]] int32_t vswsOpen(const OpenParameters& openParameters, int32_t callbackFlags, DriverCallback callback);

// Common checks of the four requests below, in this order: DRV_WRONG_STATE
// while the layer is not running, DRV_INVALID_ARGUMENT for a handle outside
// 0 .. 63, DRV_NOT_OPEN for a record that is not open.

// Asks a listener for its next connection; *addressOut receives the peer's
// address record when it comes (it must stay valid until then). DRV_PENDING;
// also while an accept waits already (no second one starts).
// DRV_WRONG_STATE for a connection, DRV_INVALID_ARGUMENT for a null addressOut.
[[nodiscard]] int32_t vswsAccept(int32_t handle, SocketAddressRecord* addressOut);

// Sends length bytes (1 .. 0x7FFFFFFF) from data, which stays valid until
// the completion. Bytes are sent at once as far as the socket takes them;
// DRV_PENDING then, and the completion with the full count follows from the
// worker. DRV_PENDING also while a send is in progress (no second one
// starts). A send error at once returns its code and no completion follows.
// DRV_WRONG_STATE for a listener, DRV_INVALID_ARGUMENT for null data or a
// length out of range.
[[nodiscard]] int32_t vswsSend(int32_t handle, const uint8_t* data, uint32_t length);

// Asks for up to kReceiveLength bytes into buffer (kReceiveLength bytes,
// valid until the completion). DRV_PENDING, also while a receive waits.
// DRV_WRONG_STATE for a listener, DRV_INVALID_ARGUMENT for a null buffer.
[[nodiscard]] int32_t vswsReceive(int32_t handle, uint8_t* buffer);

// Closes a connection or a listener and frees its record. A connection's
// waiting send and receive are cancelled first ({2, DRV_NOT_OPEN} and
// {3, DRV_NOT_OPEN} through the callback, on the calling thread, before this
// returns). A listener with open connections gives DRV_WRONG_STATE and is not
// closed. Returns 0 or the mapped close error (the record is freed anyway).
// *released, when given, tells the caller whether the handle was let go:
// true after every close, also one whose socket reported an error, false
// when the request was refused and nothing changed. A handle let go may
// name a new record at once, so its owner must forget it either way.
int32_t vswsClose(int32_t handle, bool* released = nullptr);

// The internal lock: selector must be 0 (else DRV_INVALID_ARGUMENT); take 1
// takes it, take 0 releases what this thread took (nothing when the tables
// were set up anew since). 0 otherwise. Not re-entrant.
int32_t vswsInternalLock(uint16_t selector, uint16_t take);

// The local port of a record's socket (useful after opening on port 0), or
// a negative code under the common checks.
int32_t vswsLocalPort(int32_t handle);

} // namespace Quillet::VCOM
