// VComSocketMapper: adding, removing and finding sockets by handle in the fixed
// table under "SEM_SMAP", and handing a completion to its socket.
#include "vcom/objects/vcom_socket_mapper.h"

#include "vcom/driver_codes.h"
#include "vcom/objects/vcom_abstract_socket.h"

namespace Quillet::VCOM {

VComSocketMapper& VComSocketMapper::instance() {
    // Built on first use, never torn down before process exit; the table
    // holds no resources of its own.
    static VComSocketMapper mapper;
    return mapper;
}

VsSemaphoreRef VComSocketMapper::lock() {
    VsSemaphoreRef taken;
    vsEnsureAndWaitSemaphore(semaphore_, 1, "SEM_SMAP", &taken);
    return taken;
}

void VComSocketMapper::unlock(const VsSemaphoreRef& taken) {
    // Nothing to give back when nothing was taken, or when the tables were
    // set up anew meanwhile (a new SEM_SMAP may have the same number).
    if (taken.number != 0) {
        vsSignalSemaphore(taken);
    }
}

// The caller holds SEM_SMAP. With entries 0, 2 and 5 in use, clearing 5 steps down past 4 and 3
// and makes 2 the highest, while clearing 2 leaves 5 in place. The searches scan all 64 entries
// and do not depend on this value.
void VComSocketMapper::clearEntry(int32_t index) {
    entries_[index] = nullptr;
    if (index == highestIndex_) {
        for (int32_t lower = index - 1; lower >= 0; --lower) {
            if (entries_[lower] != nullptr) {
                highestIndex_ = lower;
                break;
            }
        }
    }
}

MapperEntry VComSocketMapper::add(VComAbstractSocket* socket) {
    if (socket == nullptr) {
        return {};
    }
    const VsSemaphoreRef held = lock();
    MapperEntry result;
    for (int32_t i = 0; i < kMapperEntries; ++i) {
        if (entries_[i] == nullptr) {
            entries_[i] = socket;
            if (i > highestIndex_) {
                highestIndex_ = i;
            }
            result = {VCOM_RTN_SUCCESS, i};
            break;
        }
    }
    unlock(held);
    return result;
}

VComResult VComSocketMapper::remove(int32_t handle) {
    const VsSemaphoreRef held = lock();
    VComResult result = VCOM_RTN_ERROR;
    for (int32_t i = 0; i < kMapperEntries; ++i) {
        if (entries_[i] != nullptr && entries_[i]->driverHandle() == handle) {
            clearEntry(i);
            result = VCOM_RTN_SUCCESS;
            break;
        }
    }
    unlock(held);
    return result;
}

VComResult VComSocketMapper::removeSocket(const VComAbstractSocket* socket) {
    const VsSemaphoreRef held = lock();
    VComResult result = VCOM_RTN_ERROR;
    for (int32_t i = 0; i < kMapperEntries; ++i) {
        if (socket != nullptr && entries_[i] == socket) {
            clearEntry(i);
            result = VCOM_RTN_SUCCESS;
            break;
        }
    }
    unlock(held);
    return result;
}

VComResult VComSocketMapper::dispatch(int32_t handle, const DriverEvent* event) {
    if (event == nullptr) {
        return VCOM_RTN_ERROR;
    }
    const VsSemaphoreRef held = lock();
    VComResult result = VCOM_RTN_ERROR;
    for (int32_t i = 0; i < kMapperEntries; ++i) {
        VComAbstractSocket* socket = entries_[i];
        if (socket == nullptr || socket->driverHandle() != handle) {
            continue;
        }
        switch (event->type) {
        case kEventAcceptFinished:
            socket->onAcceptEvent(event->value);
            break;
        case kEventConnectFinished:
            socket->onConnectEvent(event->value);
            break;
        case kEventReceiveFinished:
        case kEventDatagramReceived:
            socket->onReceiveEvent(event->value);
            break;
        case kEventSendFinished:
        case kEventDatagramSent:
            socket->onSendEvent(event->value);
            break;
        default:
            break;
        }
        result = VCOM_RTN_SUCCESS;
        break;
    }
    unlock(held);
    return result;
}

int32_t VComSocketMapper::highestIndex() {
    const VsSemaphoreRef held = lock();
    const int32_t highest = highestIndex_;
    unlock(held);
    return highest;
}

int32_t VComSocketMapper::count() {
    const VsSemaphoreRef held = lock();
    int32_t used = 0;
    for (const VComAbstractSocket* socket : entries_) {
        used += socket != nullptr ? 1 : 0;
    }
    unlock(held);
    return used;
}

void socketEventCallback(int32_t handle, const DriverEvent* event) {
    if (event == nullptr) {
        return;
    }
    // The result is ignored, so a completion for a handle that no registered socket holds is
    // silently dropped.
    VComSocketMapper::instance().dispatch(handle, event);
}

} // namespace Quillet::VCOM
