/*
 * Sends the marker list page by page, with at most one page awaiting confirmation, and works out
 * the current marker. finishRescan empties the queue and raises the sending flag; repeated
 * sendStep calls then refill and drain it. Between pages, acknowledge or an expired timeout must
 * clear markerAwaitingAck. The end of the sending raises a check, which takeCheck hands out once.
 */
#include "extension/marker_state.h"

namespace Quillet {

void MarkerState::finishRescan() {
    fields_.rescanMarkersPending = false;
    restartSending();
}

void MarkerState::restartSending() {
    // A confirmation still awaited stays so: the restarted list's first page waits for it or its
    // timeout.
    fields_.markerSendQueue.clear();
    fields_.sendMarkersPending = true;
}

void MarkerState::sendStep(PageSink& sink) {
    if (!fields_.sendMarkersPending)
        return;
    if (fields_.markerSendQueue.empty()) {
        sink.listStart();
        for (const MarkerEntry& entry : fields_.markers)
            fields_.markerSendQueue.push_back(entry.record);
    }
    if (!fields_.markerAwaitingAck) {
        sink.page(fields_.markerSendQueue);
        fields_.markerAwaitingAck = true;
        fields_.markerAckTimeout = kMarkerAckTimeoutMs;
    }
    if (fields_.markerSendQueue.empty()) {
        fields_.sendMarkersPending = false;
        // With the last report forgotten, the next check reports the marker again even if it is
        // the same one.
        fields_.currentMarker = -1;
        fields_.markerCheckPending = true;
    }
}

void MarkerState::advanceAckTimeout(int32_t elapsed) {
    if (fields_.markerAckTimeout <= 0)
        return;
    fields_.markerAckTimeout -= elapsed;
    if (fields_.markerAckTimeout <= 0) {
        fields_.markerAckTimeout = 0;
        fields_.markerAwaitingAck = false;
    }
}

void MarkerState::acknowledge() {
    fields_.markerAwaitingAck = false;
    fields_.markerAckTimeout = 0;
}

void MarkerState::startNewLink() {
    acknowledge();
    fields_.markerSendQueue.clear();
    fields_.sendMarkersPending = false;
}

bool MarkerState::takeCheck() {
    if (!fields_.markerCheckPending)
        return false;
    fields_.markerCheckPending = false;
    return true;
}

MarkerState::CurrentReport MarkerState::checkCurrent(double now) {
    const MarkerEntry* nearest = nullptr;
    for (const MarkerEntry& entry : fields_.markers) {
        // The list needs no order: for positions 9, 2 and 5 at now = 6, 9 is skipped and 5 wins
        // with distance 1 against 4.
        if (!(entry.position <= now))
            continue;
        if (nearest == nullptr || now - entry.position < now - nearest->position)
            nearest = &entry;
    }
    const int32_t result = nearest != nullptr ? nearest->record.number : -1;
    if (result == -1) {
        fields_.currentMarker = -1;
        return CurrentReport::NoCurrent;
    }
    if (result == fields_.currentMarker)
        return CurrentReport::Unchanged;
    fields_.currentMarker = result;
    return CurrentReport::Current;
}

} // namespace Quillet
