// VComPlus: the wake-up from the network worker, the swap of the incoming and
// outgoing buffers on the main thread, and the relaying of connection events.
#include "service/vcomplus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Quillet {
namespace {

// One scratch buffer for every read; reads happen on the main thread only.
uint8_t gScratch[VComPlus::kScratchSize];

// The buffers are swapped, never freed, so once each has room for a full
// read they keep it: a linked console's traffic then allocates nothing,
// instead of growing them now and then as bigger runs of bytes come.
void reserveOnce(std::vector<uint8_t>& buffer) {
    if (buffer.capacity() < VComPlus::kScratchSize)
        buffer.reserve(VComPlus::kScratchSize);
}

// The lengths of the frames waiting to be written, likewise: room for as
// many of the shortest frames (header, key and end byte) as the bytes have.
constexpr size_t kShortestFrame = 9;

void reserveOnce(std::vector<uint32_t>& lengths) {
    if (lengths.capacity() < VComPlus::kScratchSize / kShortestFrame)
        lengths.reserve(VComPlus::kScratchSize / kShortestFrame);
}

} // namespace

void serviceTrace(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

VComPlus::~VComPlus() { destroyServer(); }

void VComPlus::destroyServer() {
    delete server_;
    server_ = nullptr;
}

VCOM::VComResult VComPlus::wakeup(uint16_t, VCOM::IVCom*) {
    LockGuard guard(*this);
    pendingEvents_ |= kSocketEventsWaiting;
    return VCOM::VCOM_RTN_SUCCESS;
}

bool VComPlus::stop() { return server_ != nullptr && server_->cleanup() == VCOM::VCOM_RTN_SUCCESS; }

bool VComPlus::send(const uint8_t* data, uint32_t length, uint8_t connection) {
    if (data == nullptr || length == 0) {
        return false;
    }
    LockGuard guard(*this);
    try {
        reserveOnce(outgoingFrames_);
        outgoingFrames_.push_back(length);
    } catch (...) {
        return false;
    }
    try {
        reserveOnce(outgoing_);
        outgoing_.insert(outgoing_.end(), data, data + length);
    } catch (...) {
        outgoingFrames_.pop_back();
        return false;
    }
    pendingEvents_ |= kOutgoingWaiting;
    outgoingConnection_ = connection;
    return true;
}

bool VComPlus::deliver(const uint8_t*, uint32_t, int32_t, uint8_t) { return true; }

VCOM::VComResult VComPlus::onConnected(int32_t, uint8_t) {
    serviceTrace("VComPlus::onConnected\n");
    return VCOM::VCOM_RTN_SUCCESS;
}

VCOM::VComResult VComPlus::onConnectionFailed(int32_t, uint8_t, uint8_t) {
    serviceTrace("VComPlus::onConnectionFailed\n");
    return VCOM::VCOM_RTN_SUCCESS;
}

VCOM::VComResult VComPlus::onDisconnected(int32_t, uint8_t) {
    serviceTrace("VComPlus::onDisconnected\n");
    return VCOM::VCOM_RTN_SUCCESS;
}

VCOM::VComResult VComPlus::onAccepted(int32_t, uint8_t, uint8_t) {
    serviceTrace("VComPlus::onAccepted\n");
    return VCOM::VCOM_RTN_SUCCESS;
}

VCOM::VComResult VComPlus::onSent(int32_t, uint8_t) { return VCOM::VCOM_RTN_SUCCESS; }

VCOM::VComResult VComPlus::onReceived(int32_t socketId, uint8_t connection) {
    VCOM::IVCom* socket = server_ != nullptr ? server_->getConnection(connection) : nullptr;
    if (socket == nullptr) {
        return VCOM::VCOM_RTN_ERROR;
    }
    // Read until the ring is empty or the scratch buffer full; a read with
    // no room left answers 0 as well.
    uint32_t filled = 0;
    VCOM::VComResult result = VCOM::VCOM_RTN_CONTINUE;
    while (result == VCOM::VCOM_RTN_CONTINUE) {
        uint32_t count = 0;
        result = socket->read(gScratch + filled, kScratchSize - filled, &count);
        filled += count;
    }
    if (VCOM::isFailure(result)) {
        serviceTrace(VCOM::resultName(result));
        return VCOM::VCOM_RTN_ERROR;
    }
    LockGuard guard(*this);
    try {
        reserveOnce(incoming_);
        incoming_.insert(incoming_.end(), gScratch, gScratch + filled);
    } catch (...) {
        return VCOM::VCOM_RTN_ERROR;
    }
    pendingEvents_ |= kIncomingWaiting;
    incomingSocketId_ = socketId;
    incomingConnection_ = connection;
    return VCOM::VCOM_RTN_SUCCESS;
}

void VComPlus::processPendingEvents() {
    int32_t events = 0;
    {
        LockGuard guard(*this);
        events = pendingEvents_;
        // Cleared in the same locked section as the copy: a wakeup that comes later sets its bit
        // again and is seen by the next pass.
        pendingEvents_ = 0;
    }
    if ((events & kSocketEventsWaiting) != 0 && server_ != nullptr) {
        server_->process(this);
    }
    if ((events & kOutgoingWaiting) != 0) {
        writeOutgoing();
    }
    if ((events & kIncomingWaiting) != 0) {
        deliverIncoming();
    }
}

void VComPlus::noteDropped(uint32_t bytes) {
    ++droppedFrames_;
    droppedBytes_ += bytes;
}

void VComPlus::writeOutgoing() {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> frames;
    bytes.swap(spareOutgoing_);
    frames.swap(spareFrames_);
    bytes.clear();
    frames.clear();
    uint8_t connection = 0;
    {
        LockGuard guard(*this);
        outgoing_.swap(bytes);
        outgoingFrames_.swap(frames);
        connection = outgoingConnection_;
    }
    // A frame goes whole or not at all: cutting one would glue its head to
    // the next frame the console receives. What the connection's send ring
    // has no room for, and bytes without a connection, are dropped. The
    // frames that fit are closed up and written in one run, so that they
    // leave in one send: a later write would find that send still in
    // progress, and its frame would wait in the ring for the next idle call.
    VCOM::IVCom* socket = server_ != nullptr ? server_->getConnection(connection) : nullptr;
    uint32_t room = socket != nullptr ? socket->getSendSpace() : 0;
    size_t offset = 0;
    size_t kept = 0;
    size_t keptFrames = 0;
    for (const uint32_t length : frames) {
        if (length <= room) {
            if (kept != offset) {
                std::memmove(bytes.data() + kept, bytes.data() + offset, length);
            }
            frames[keptFrames++] = length;
            kept += length;
            room -= length;
        } else {
            noteDropped(length);
        }
        offset += length;
    }
    uint32_t taken = 0;
    if (kept > 0) {
        socket->write(bytes.data(), static_cast<uint32_t>(kept), &taken);
    }
    // Less than the room reported is taken only by a connection that is
    // not open, which takes nothing; the frames it did not take are dropped.
    offset = 0;
    for (size_t i = 0; i < keptFrames; ++i) {
        const uint32_t length = frames[i];
        if (offset + length > taken) {
            noteDropped(static_cast<uint32_t>(offset + length - std::max<size_t>(offset, taken)));
        }
        offset += length;
    }
    bytes.clear();
    frames.clear();
    if (spareOutgoing_.capacity() < bytes.capacity()) {
        spareOutgoing_.swap(bytes);
        spareFrames_.swap(frames);
    }
}

void VComPlus::deliverIncoming() {
    std::vector<uint8_t> bytes;
    bytes.swap(spareIncoming_);
    bytes.clear();
    int32_t socketId = 0;
    uint8_t connection = 0;
    {
        LockGuard guard(*this);
        incoming_.swap(bytes);
        socketId = incomingSocketId_;
        connection = incomingConnection_;
    }
    // The bit can be set without bytes, as onReceived sets it even after reading 0; deliver is not
    // called then.
    if (!bytes.empty()) {
        deliver(bytes.data(), static_cast<uint32_t>(bytes.size()), socketId, connection);
    }
    bytes.clear();
    if (spareIncoming_.capacity() < bytes.capacity()) {
        spareIncoming_.swap(bytes);
    }
}

} // namespace Quillet
