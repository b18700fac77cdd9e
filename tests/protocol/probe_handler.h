// A message handler that records every hook call and keeps a copy of every
// transmitted frame, for the protocol tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/kx_message_handler.h"

namespace Quillet::testing_support::protocol_tests {

using Bytes = std::vector<uint8_t>;

struct HookCall {
    std::string hook;
    int control = -1; // category-2 hooks
    Bytes payload;    // hooks with payload
    bool hasPayload = false;
};

class ProbeHandler : public KXMessageHandler {
public:
    std::vector<HookCall> calls;
    std::vector<Bytes> frames;
    bool linked = true; // transmit refuses while false

    bool transmit(const uint8_t* data, uint32_t length) override {
        if (!linked)
            return false;
        frames.emplace_back(data, data + length);
        return true;
    }

#define KX_PROBE_PLAIN(Name)                                                                                           \
    bool on##Name() override {                                                                                         \
        calls.push_back(HookCall{"on" #Name, -1, {}, false});                                                          \
        return KXMessageHandler::on##Name();                                                                           \
    }
#define KX_PROBE_PAYLOAD(Name)                                                                                         \
    bool on##Name(const uint8_t* payload, uint32_t length) override {                                                  \
        calls.push_back(HookCall{"on" #Name, -1, Bytes(payload, payload + length), true});                             \
        return KXMessageHandler::on##Name(payload, length);                                                            \
    }
#define KX_PROBE_CONTROL(Name)                                                                                         \
    bool on##Name(ControlIndex control) override {                                                                     \
        calls.push_back(HookCall{"on" #Name, static_cast<int>(control), {}, false});                                   \
        return KXMessageHandler::on##Name(control);                                                                    \
    }

    KX_PROBE_PLAIN(Hello)
    KX_PROBE_PLAIN(HelloReply)
    KX_PROBE_PAYLOAD(TrackList)
    KX_PROBE_PAYLOAD(ColourTable)
    KX_PROBE_PAYLOAD(ChannelCount)
    KX_PROBE_PAYLOAD(NumberedTitle)
    KX_PROBE_PLAIN(TrackListRequest)
    KX_PROBE_PLAIN(ColourTableRequest)
    KX_PROBE_PLAIN(ChannelCountRequest)
    KX_PROBE_PLAIN(NumberedTitleRequest)
    KX_PROBE_CONTROL(LampOff)
    KX_PROBE_CONTROL(LampOn)
    KX_PROBE_CONTROL(KeyRelease)
    KX_PROBE_CONTROL(KeyPress)
    KX_PROBE_PAYLOAD(MeterLevels)
    KX_PROBE_PAYLOAD(MeterRequest)
    KX_PROBE_PLAIN(MeterReset)
    KX_PROBE_PAYLOAD(MarkerList)
    KX_PROBE_PLAIN(MarkerAck)
    KX_PROBE_PAYLOAD(MarkerListWide)
    KX_PROBE_PLAIN(MarkerListStart)
    KX_PROBE_PAYLOAD(CurrentMarker)
    KX_PROBE_PLAIN(NoCurrentMarker)
    KX_PROBE_PLAIN(CurrentMarkerRequest)
    KX_PROBE_PLAIN(LocateMarkerRelease)
    KX_PROBE_PAYLOAD(LocateMarker)
    KX_PROBE_PAYLOAD(AddMarker)
    KX_PROBE_PAYLOAD(TimeDisplay)
    KX_PROBE_PAYLOAD(RemainingRecordTime)
    KX_PROBE_PAYLOAD(RecordingTime)
    KX_PROBE_PAYLOAD(RecordingTimeTotal)
    KX_PROBE_PAYLOAD(LocateTime)
    KX_PROBE_PAYLOAD(TimeDisplayInterval)
    KX_PROBE_PAYLOAD(PeerInfo)
    KX_PROBE_PLAIN(PeerInfoRequest)

#undef KX_PROBE_PLAIN
#undef KX_PROBE_PAYLOAD
#undef KX_PROBE_CONTROL
};

inline bool handle(KXMessageHandler& handler, const Bytes& frame) {
    return handler.handleMessage(frame.data(), static_cast<uint32_t>(frame.size()));
}

} // namespace Quillet::testing_support::protocol_tests
