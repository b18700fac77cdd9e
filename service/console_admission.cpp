// ConsoleAdmission: the allow list's decision for each accepted console
// connection, and the trace of refusals, once per address and minute.
#include "service/console_admission.h"

#include <cstdio>

#include "platform/threads.h"
#include "service/vcomplus.h"

namespace Quillet {

// Checks a peer against the list in force and keeps a fixed table of refused addresses to limit
// the trace. admits only supplies the clock; admitsAt decides, and only a refusal reaches
// traceDue, which both answers and records.
bool ConsoleAdmission::admits(const VCOM::VComSocketAddress& peer, uint16_t) {
    return admitsAt(peer, platform::monotonicMs());
}

bool ConsoleAdmission::admitsAt(const VCOM::VComSocketAddress& peer, uint64_t nowMs) {
    if (!list_.active()) {
        return true;
    }
    // The family comes first, since allows reads the bytes as a four-byte IPv4 address.
    if (peer.family() == VCOM::kFamilyIPv4 && list_.allows(peer.bytes())) {
        return true;
    }
    if (traceDue(peer, nowMs)) {
        char text[VCOM::kIPv6TextSize] = "?";
        peer.toText(text, sizeof text);
        char line[160];
        std::snprintf(line, sizeof line,
                      "VComPlus_Server - console connection from %s refused: not in KX_CONSOLE_ALLOW\n", text);
        serviceTrace(line);
    }
    return false;
}

bool ConsoleAdmission::traceDue(const VCOM::VComSocketAddress& address, uint64_t nowMs) {
    Refusal* slot = nullptr;
    for (Refusal& r : refusals_) {
        if (r.used && r.address == address) {
            // A silent refusal leaves tracedAt alone, so a steady caller still gets its line:
            // traced at 1000, silent at 60999, traced again at 61000.
            if (nowMs - r.tracedAt < kRefusalTraceMs) {
                return false;
            }
            slot = &r;
            break;
        }
    }
    if (slot == nullptr) {
        // A free entry, else the one traced longest ago.
        slot = &refusals_[0];
        for (Refusal& r : refusals_) {
            if (!r.used) {
                slot = &r;
                break;
            }
            if (r.tracedAt < slot->tracedAt) {
                slot = &r;
            }
        }
    }
    // An address displaced here is traced at its next refusal, even within the minute.
    slot->address = address;
    slot->tracedAt = nowMs;
    slot->used = true;
    return true;
}

} // namespace Quillet
