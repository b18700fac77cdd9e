// The bottom of the network library: the table of 32 socket slots through
// which the network layer owns its sockets, and the five socket primitives.
// Each primitive returns a driver code (driver_codes.h); WinSock errors are
// mapped by the failing call's own table (winsock_error_tables.h).
//
// The slot table and the primitives have no lock of their own: the network
// layer calls them only while it holds its internal lock.
#pragma once
#include <cstdint>

#include "platform/sockets.h"
#include "vcom/driver_codes.h"
#include "vcom/socket_address.h"

namespace Quillet::VCOM {

constexpr int32_t kSocketSlotCount = 32;

struct SocketSlot {
    int32_t inUse = 0; // 0 free, 1 taken
    platform::SocketHandle socket = platform::kInvalidSocket;
    const void* owner = nullptr; // the network layer using the slot
    int32_t recordIndex = -1;    // its network layer record
};

// The process-wide table of kSocketSlotCount slots.
SocketSlot* socketSlots();
// Takes the first free slot (from 0 upward): its index, or -1 when all are taken.
[[nodiscard]] int32_t takeSocketSlot();
// Marks a slot free with no socket, owner or record; nothing for an index
// out of range. Does not close the socket.
void freeSocketSlot(int32_t slot);
// Marks every slot free (the network worker does this when it starts).
void resetSocketSlots();
// True for an index in range whose slot is taken and holds a socket.
bool socketSlotOpen(int32_t slot);

// Takes a slot and opens a non-blocking IPv4 stream socket listening (backlog
// 0) on the record's address and port. *slot gets the slot. DRV_NO_RESOURCE
// when no slot is free, DRV_INVALID_ARGUMENT for a family other than 4 or a
// null slot, or the mapped error of the failing call. A failure leaves no
// socket open and no slot taken.
[[nodiscard]] DriverCode vswsCreateListener(const SocketAddressRecord& address, int32_t* slot);

// Accepts one pending connection of the listener's slot into a new slot,
// non-blocking with Nagle's algorithm off; *peer (may be null) gets the
// peer's address. DRV_INVALID_ARGUMENT for a listener slot that is not open
// or a null slot; the mapped accept error (DRV_PENDING when nothing waits);
// DRV_NO_RESOURCE when no slot is free (the new connection is closed at
// once). A failure leaves no socket open and no slot taken.
[[nodiscard]] DriverCode vswsAcceptConnection(int32_t listenerSlot, SocketAddressRecord* peer, int32_t* slot);

// Closes the slot's socket and frees the slot, even when the close fails: 0
// or the mapped close error. DRV_INVALID_ARGUMENT for a slot that is not open.
DriverCode vswsCloseSocket(int32_t slot);

// One non-blocking send: the count sent (also in *sent, which may be null),
// or the mapped send error (DRV_PENDING when it would block).
// DRV_INVALID_ARGUMENT for a slot that is not open or null data with a
// length. Lengths above 0x7FFFFFFF are sent in part.
[[nodiscard]] DriverResult vswsSendBytes(int32_t slot, const uint8_t* data, uint32_t length, uint32_t* sent);

// One non-blocking receive: the count received (also in *received, which may
// be null), 0 when the peer closed its side, or the mapped receive error.
// DRV_INVALID_ARGUMENT as for sending.
[[nodiscard]] DriverResult vswsReceiveBytes(int32_t slot, uint8_t* buffer, uint32_t length, int32_t* received);

// The local port of the slot's socket, or DRV_INVALID_ARGUMENT.
DriverResult vswsSlotLocalPort(int32_t slot);

} // namespace Quillet::VCOM
