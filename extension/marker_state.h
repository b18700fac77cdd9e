// The project's marker list, its sending to the console page by page with
// the console's confirmation of each, and the marker last reported as
// current.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "protocol/records.h"

namespace Quillet {

class MarkerState {
public:
    static constexpr int32_t kMarkerAckTimeoutMs = 5000; // longest wait for a page's confirmation

    // The list's state, read through fields().
    struct Fields {
        bool rescanMarkersPending = false;      // rebuild the list
        bool markerCheckPending = false;        // recompute the current marker
        bool sendMarkersPending = false;        // send the list
        bool refreshMarkerTextsPending = false; // rewrite the position texts
        bool markerAwaitingAck = false;         // a page was sent, not yet confirmed
        int32_t markerAckTimeout = 0;           // time left to wait for the confirmation
        std::vector<MarkerEntry> markers;
        MarkerRecordQueue markerSendQueue; // records still to be sent
        int32_t currentMarker = -1;
    };

    // Where the pages go: the list's start, then pages that each take the
    // records they carry from the front of the queue.
    class PageSink {
    public:
        virtual void listStart() = 0;
        virtual void page(MarkerRecordQueue& records) = 0;

    protected:
        ~PageSink() = default;
    };

    // What a check of the current marker has to tell the console.
    enum class CurrentReport { Unchanged, NoCurrent, Current };

    // The triggers the host's changes set.
    void requestRescan() { fields_.rescanMarkersPending = true; }
    void requestCheck() { fields_.markerCheckPending = true; }
    void requestTextRefresh() { fields_.refreshMarkerTextsPending = true; }

    // Rebuilding: the list is emptied, filled entry by entry, and either
    // finished (the rescan is done and the new list is sent from its
    // start) or abandoned (the list stays empty, the rescan stays due).
    void clearMarkers() { fields_.markers.clear(); }
    void addMarker(const MarkerEntry& entry) { fields_.markers.push_back(entry); }
    void finishRescan();

    // Rewrites each entry's position text with text(position, out), which
    // returns the text's length; then the list is sent again from its start.
    template <class Text>
    void refreshTexts(Text text) {
        // By index: a host call inside text may rebuild the list.
        for (size_t i = 0; i < fields_.markers.size(); ++i) {
            const double position = fields_.markers[i].position;
            char out[sizeof(MarkerRecord::positionText)];
            std::copy(std::begin(fields_.markers[i].record.positionText),
                      std::end(fields_.markers[i].record.positionText), std::begin(out));
            const int32_t length = text(position, out);
            if (i >= fields_.markers.size())
                break;
            MarkerRecord& record = fields_.markers[i].record;
            std::copy(std::begin(out), std::end(out), std::begin(record.positionText));
            record.positionTextLength = length;
        }
        fields_.refreshMarkerTextsPending = false;
        restartSending();
    }

    // The sending step: starts the list when nothing is queued, sends the
    // next page unless one waits for its confirmation, and once the queue
    // is empty ends the sending and asks for the current marker.
    void sendStep(PageSink& sink);
    // Counts the confirmation's time down; when it runs out the next page
    // goes without it.
    void advanceAckTimeout(int32_t elapsed);
    // The console confirmed a page.
    void acknowledge();
    // A new console: it owes no confirmation, and no sending is under way.
    void startNewLink();

    // When a check is pending: clears it and returns true.
    bool takeCheck();
    // The current marker at song position now: the nearest marker at or
    // before it (the first in list order on a tie). NoCurrent whenever
    // there is none; Current when it differs from the one last reported,
    // which it becomes.
    CurrentReport checkCurrent(double now);

    const Fields& fields() const { return fields_; }

private:
    // The next send step starts the list again.
    void restartSending();

    Fields fields_;
};

} // namespace Quillet
