// KXMessageHandler: the console's wire format.
//
// handleMessage checks one incoming frame and calls the hook of its key
// (on + message name). The builders (send + message name) assemble one
// outgoing frame each and hand it to transmit. Every hook has a base
// behaviour that checks the payload's shape; a class that acts on the
// console's messages overrides the hooks it needs and transmit.
//
// Threads: handleMessage, the hooks and the builders are meant for one
// thread (the host's main thread). The builders' frame buffers are shared
// by every instance in the module and are not guarded: two threads must not
// build frames at the same time, and a builder must not be re-entered for the
// same key from within transmit.
#pragma once
#include <cstdint>
#include "protocol/message_key.h"
#include "protocol/records.h"

namespace Quillet {

class KXMessageHandler {
public:
    KXMessageHandler() = default;
    KXMessageHandler(const KXMessageHandler&) = default;
    KXMessageHandler& operator=(const KXMessageHandler&) = default;

    // Checks one frame (F0 7D 10|30 52 26, three key bytes, payload, F7) and
    // returns the result of its key's hook. False, with no hook called, for
    // null data, length 0, a wrong header byte, fewer than 8 bytes, a last
    // byte other than 0xF7 or a key that is not in the catalogue. Hooks of
    // keys without payload are called without arguments even when payload
    // bytes follow the key.
    virtual bool handleMessage(const uint8_t* data, uint32_t length);

    // Hooks, in class order. Hooks with payload receive the bytes between
    // the key and the end byte (possibly none). The base hooks change
    // nothing: keys without payload answer true; the others answer whether
    // the payload has the message's layout, except MeterLevels, which the
    // console never sends and which answers false.
    virtual bool onHello();
    virtual bool onHelloReply();
    virtual bool onTrackList(const uint8_t* payload, uint32_t length);
    virtual bool onColourTable(const uint8_t* payload, uint32_t length);
    virtual bool onChannelCount(const uint8_t* payload, uint32_t length);  // exactly 1 byte
    virtual bool onNumberedTitle(const uint8_t* payload, uint32_t length); // 2 bytes and a text
    virtual bool onTrackListRequest();
    virtual bool onColourTableRequest();
    virtual bool onChannelCountRequest();
    virtual bool onNumberedTitleRequest();
    virtual bool onLampOff(ControlIndex control);
    virtual bool onLampOn(ControlIndex control);
    virtual bool onKeyRelease(ControlIndex control);
    virtual bool onKeyPress(ControlIndex control);
    virtual bool onMeterLevels(const uint8_t* payload, uint32_t length);  // false
    virtual bool onMeterRequest(const uint8_t* payload, uint32_t length); // exactly 2 bytes
    virtual bool onMeterReset();
    virtual bool onMarkerList(const uint8_t* payload, uint32_t length); // a well-formed list
    virtual bool onMarkerAck();
    virtual bool onMarkerListWide(const uint8_t* payload, uint32_t length); // a well-formed list
    virtual bool onMarkerListStart();
    virtual bool onCurrentMarker(const uint8_t* payload, uint32_t length); // exactly 2 bytes
    virtual bool onNoCurrentMarker();
    virtual bool onCurrentMarkerRequest();
    virtual bool onLocateMarkerRelease();
    virtual bool onLocateMarker(const uint8_t* payload, uint32_t length);        // exactly 2 bytes
    virtual bool onAddMarker(const uint8_t* payload, uint32_t length);           // one text
    virtual bool onTimeDisplay(const uint8_t* payload, uint32_t length);         // text and 2 bytes
    virtual bool onRemainingRecordTime(const uint8_t* payload, uint32_t length); // one text
    virtual bool onRecordingTime(const uint8_t* payload, uint32_t length);       // one text
    virtual bool onRecordingTimeTotal(const uint8_t* payload, uint32_t length);  // one text
    virtual bool onLocateTime(const uint8_t* payload, uint32_t length);          // one text
    virtual bool onTimeDisplayInterval(const uint8_t* payload, uint32_t length); // exactly 2 bytes
    virtual bool onPeerInfo(const uint8_t* payload, uint32_t length);            // exactly 4 bytes
    virtual bool onPeerInfoRequest();

    // Builders, in class order. Each returns false when it refuses its
    // arguments (nothing is transmitted), otherwise the result of transmit.
    // Numbers must lie in 0..0x3FFF, 7-bit values in 0..127, texts must be
    // 1..127 bytes without 0xF7. The category-2 builders refuse a control
    // outside 0..12. The list builders take records from the front of the
    // queue (see list_writers.h); records taken leave the queue even when
    // transmit then refuses the frame.
    virtual bool sendHello();
    virtual bool sendHelloReply();
    virtual bool sendTrackList(TrackRequestQueue* queue);
    virtual bool sendColourTable(ColourEntryQueue* list);
    virtual bool sendChannelCount(int32_t value);
    virtual bool sendNumberedTitle(int32_t number, const char* text, int32_t length); // number 0..127
    virtual bool sendTrackListRequest();
    virtual bool sendColourTableRequest();
    virtual bool sendChannelCountRequest();
    virtual bool sendLampOff(ControlIndex control);
    virtual bool sendLampOn(ControlIndex control);
    virtual bool sendKeyRelease(ControlIndex control);
    virtual bool sendKeyPress(ControlIndex control);
    // As MeterLevelsWriter: both counts 1..127, no array null.
    virtual bool sendMeterLevels(const int32_t* levels, const int32_t* levels2, int32_t count, const int32_t* stereo,
                                 const int32_t* stereo2, int32_t stereoCount);
    virtual bool sendMeterRequest(int32_t interval);
    virtual bool sendMeterReset();
    virtual bool sendMarkerList(MarkerRecordQueue* queue);
    virtual bool sendMarkerAck();
    virtual bool sendMarkerListWide(MarkerRecordQueue* queue);
    virtual bool sendMarkerListStart();
    virtual bool sendCurrentMarker(int32_t number);
    virtual bool sendNoCurrentMarker();
    virtual bool sendCurrentMarkerRequest();
    virtual bool sendLocateMarkerRelease();
    virtual bool sendLocateMarker(int32_t number);
    virtual bool sendAddMarker(const char* text, int32_t length);
    virtual bool sendTimeDisplay(const char* text, int32_t length, int32_t value);
    virtual bool sendRemainingRecordTime(const char* text, int32_t length);
    virtual bool sendRecordingTime(const char* text, int32_t length);
    virtual bool sendRecordingTimeTotal(const char* text, int32_t length);
    virtual bool sendLocateTime(const char* text, int32_t length);
    virtual bool sendTimeDisplayInterval(int32_t interval);
    virtual bool sendPeerInfo(int32_t first, int32_t second, int32_t third, int32_t fourth);
    // sendPeerInfo(0, 30, 0, 0): what this end reports about itself.
    virtual bool sendOwnPeerInfo();

    // Sends one complete frame. The frame lives in a buffer that the next
    // call of the same builder overwrites, so an implementation that keeps
    // the bytes must copy them before it returns. The base refuses: false.
    virtual bool transmit(const uint8_t* data, uint32_t length);

    virtual ~KXMessageHandler() = default;
};

} // namespace Quillet
