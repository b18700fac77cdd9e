// VComSocketMapper routes the network layer's completions, which name a
// driver handle, to the socket object that owns that handle. One
// process-wide instance with a fixed table of 64 entries, searched linearly,
// guarded by the system-table semaphore "SEM_SMAP" (created with the mapper,
// and again after the system tables have been set up anew).
//
// Lock order: the network layer's internal lock (held around dispatch), then
// SEM_SMAP, then the socket semaphore that the event operations take.
#pragma once
#include <cstdint>

#include "vcom/driver_codes.h"
#include "vcom/network_layer.h"
#include "vcom/vs_system.h"

namespace Quillet::VCOM {

class VComAbstractSocket;

constexpr int32_t kMapperEntries = 64;

// What adding a socket gives: the entry that holds it, or the code of the
// failure. The two are kept apart, so an index is never read as a code.
struct MapperEntry {
    // VCOM_RTN_SUCCESS when the socket is stored, VCOM_RTN_ERROR when not.
    VComResult code = VCOM_RTN_ERROR;
    // The entry that holds the socket, -1 when it is not stored.
    int32_t index = -1;

    // True when the socket is stored and index names its entry.
    constexpr bool stored() const { return code == VCOM_RTN_SUCCESS; }
};

class VComSocketMapper {
public:
    // The process-wide mapper, created on first use (thread-safe).
    static VComSocketMapper& instance();

    // Stores socket in the first free entry: that entry's index with
    // VCOM_RTN_SUCCESS, or VCOM_RTN_ERROR (0x80000000) and index -1 when all
    // 64 are taken (or socket is null).
    MapperEntry add(VComAbstractSocket* socket);
    // Clears the first entry whose socket holds handle: 0, or 0x80000000
    // when there is none.
    VComResult remove(int32_t handle);
    // Clears the entry that holds socket itself, whatever its handle: 0, or
    // 0x80000000 when it is not registered.
    VComResult removeSocket(const VComAbstractSocket* socket);
    // Calls the event operation of the socket that holds handle, as the
    // event type selects: 0, or 0x80000000 when no socket holds handle (or
    // event is null).
    VComResult dispatch(int32_t handle, const DriverEvent* event);

    // Highest entry in use, -1 when none has been used; for diagnostics.
    int32_t highestIndex();
    // Entries in use; for diagnostics.
    int32_t count();

private:
    VComSocketMapper() = default;
    // Take and give back SEM_SMAP; without it the table is used unguarded.
    VsSemaphoreRef lock();
    void unlock(const VsSemaphoreRef& taken);
    void clearEntry(int32_t index);

    VComAbstractSocket* entries_[kMapperEntries] = {};
    int32_t highestIndex_ = -1;
    VsSemaphoreRef semaphore_;
};

// The completion callback that socket objects give the network layer:
// nothing for a null event, otherwise the mapper's dispatch.
void socketEventCallback(int32_t handle, const DriverEvent* event);

} // namespace Quillet::VCOM
