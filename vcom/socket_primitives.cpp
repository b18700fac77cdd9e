// Socket slots and the socket primitives of the network layer.
#include "vcom/socket_primitives.h"

#include <cstring>

#include "vcom/driver_codes.h"
#include "vcom/winsock_error_tables.h"

namespace Quillet::VCOM {

namespace {

constexpr int32_t kListenBacklog = 0;
constexpr uint32_t kLargestSocketCall = 0x7FFFFFFFu;

SocketSlot gSlots[kSocketSlotCount];

DriverCode lastError(SocketCall call) { return mapSocketError(call, platform::sockLastError()); }

// Closes a socket whose setup failed, keeping the error of the failing call.
DriverCode abandon(platform::SocketHandle socket, int32_t slot, DriverCode code) {
    platform::sockClose(socket);
    freeSocketSlot(slot);
    return code;
}

// The part of length that one socket call takes: what its count can hold.
size_t callLength(uint32_t length) { return length > kLargestSocketCall ? kLargestSocketCall : length; }

} // namespace

SocketSlot* socketSlots() { return gSlots; }

int32_t takeSocketSlot() {
    for (int32_t i = 0; i < kSocketSlotCount; ++i) {
        if (gSlots[i].inUse == 0) {
            // Starts from a clean entry, so the owner is null and the record index -1 until the
            // slot's user sets them.
            gSlots[i] = SocketSlot{};
            gSlots[i].inUse = 1;
            return i;
        }
    }
    return -1;
}

void freeSocketSlot(int32_t slot) {
    if (slot >= 0 && slot < kSocketSlotCount) {
        gSlots[slot] = SocketSlot{};
    }
}

void resetSocketSlots() {
    for (auto& slot : gSlots) {
        // Only the table is cleared; a socket still stored in a slot is not closed by this.
        slot = SocketSlot{};
    }
}

bool socketSlotOpen(int32_t slot) {
    // Both tests are needed: between takeSocketSlot and the storing of the socket, a slot is taken
    // but not yet open.
    return slot >= 0 && slot < kSocketSlotCount && gSlots[slot].inUse != 0 &&
           gSlots[slot].socket != platform::kInvalidSocket;
}

DriverCode vswsCreateListener(const SocketAddressRecord& address, int32_t* slot) {
    if (slot == nullptr) {
        return DRV_INVALID_ARGUMENT;
    }
    const int32_t taken = takeSocketSlot();
    if (taken < 0) {
        return DRV_NO_RESOURCE;
    }
    if (address.family != kFamilyIPv4) {
        freeSocketSlot(taken);
        return DRV_INVALID_ARGUMENT;
    }
    const platform::SocketHandle socket = platform::sockCreateStreamV4();
    if (socket == platform::kInvalidSocket) {
        const DriverCode code = lastError(SocketCall::Socket);
        freeSocketSlot(taken);
        return code;
    }
    if (platform::sockSetNonBlocking(socket, true) == platform::kSocketError) {
        return abandon(socket, taken, lastError(SocketCall::IoctlSocket));
    }
    // Rebinding over old connections only; on Windows the option is the
    // exclusive one, so that no other socket can take the port.
    if (platform::sockSetListenerAddressOption(socket) == platform::kSocketError) {
        return abandon(socket, taken, lastError(SocketCall::SetSockOpt));
    }
    if (platform::sockBindV4(socket, address.address, address.port) == platform::kSocketError) {
        return abandon(socket, taken, lastError(SocketCall::Bind));
    }
    if (platform::sockListen(socket, kListenBacklog) == platform::kSocketError) {
        return abandon(socket, taken, lastError(SocketCall::Listen));
    }
    gSlots[taken].socket = socket;
    *slot = taken;
    return DRV_SUCCESS;
}

DriverCode vswsAcceptConnection(int32_t listenerSlot, SocketAddressRecord* peer, int32_t* slot) {
    if (!socketSlotOpen(listenerSlot) || slot == nullptr) {
        return DRV_INVALID_ARGUMENT;
    }
    platform::SocketPeer from;
    const platform::SocketHandle socket = platform::sockAccept(gSlots[listenerSlot].socket, &from);
    if (socket == platform::kInvalidSocket) {
        return lastError(SocketCall::Accept);
    }
    const int32_t taken = takeSocketSlot();
    if (taken < 0) {
        platform::sockClose(socket);
        return DRV_NO_RESOURCE;
    }
    if (platform::sockSetNonBlocking(socket, true) == platform::kSocketError) {
        return abandon(socket, taken, lastError(SocketCall::IoctlSocket));
    }
    if (platform::sockSetNoDelay(socket, true) == platform::kSocketError) {
        return abandon(socket, taken, lastError(SocketCall::SetSockOpt));
    }
    if (peer != nullptr) {
        *peer = SocketAddressRecord{};
        if (from.family == kFamilyIPv4 || from.family == kFamilyIPv6) {
            peer->family = from.family;
            peer->port = from.port;
            std::memcpy(peer->address, from.address, from.family == kFamilyIPv4 ? 4 : 16);
            peer->scope = from.family == kFamilyIPv6 ? from.scope : 0;
        }
    }
    gSlots[taken].socket = socket;
    *slot = taken;
    return DRV_SUCCESS;
}

DriverCode vswsCloseSocket(int32_t slot) {
    if (!socketSlotOpen(slot)) {
        return DRV_INVALID_ARGUMENT;
    }
    const int32_t closed = platform::sockClose(gSlots[slot].socket);
    freeSocketSlot(slot);
    return closed == platform::kSocketError ? lastError(SocketCall::CloseSocket) : DRV_SUCCESS;
}

DriverResult vswsSendBytes(int32_t slot, const uint8_t* data, uint32_t length, uint32_t* sent) {
    if (!socketSlotOpen(slot) || (data == nullptr && length != 0)) {
        return DRV_INVALID_ARGUMENT;
    }
    const int32_t count = platform::sockSend(gSlots[slot].socket, {data, callLength(length)});
    if (count < 0) {
        return lastError(SocketCall::Send);
    }
    if (sent != nullptr) {
        *sent = static_cast<uint32_t>(count);
    }
    return DriverResult::fromRaw(count);
}

DriverResult vswsReceiveBytes(int32_t slot, uint8_t* buffer, uint32_t length, int32_t* received) {
    if (!socketSlotOpen(slot) || (buffer == nullptr && length != 0)) {
        return DRV_INVALID_ARGUMENT;
    }
    const int32_t count = platform::sockRecv(gSlots[slot].socket, {buffer, callLength(length)});
    if (count < 0) {
        return lastError(SocketCall::Recv);
    }
    if (received != nullptr) {
        *received = count;
    }
    return DriverResult::fromRaw(count);
}

DriverResult vswsSlotLocalPort(int32_t slot) {
    if (!socketSlotOpen(slot)) {
        return DRV_INVALID_ARGUMENT;
    }
    const int32_t port = platform::sockLocalPort(gSlots[slot].socket);
    return port < 0 ? DriverResult(DRV_FAILED) : DriverResult::fromRaw(port);
}

} // namespace Quillet::VCOM
