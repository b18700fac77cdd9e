// The hand-written tables of the console messages, kept apart from the
// message list (protocol/message_list.h) as its independent check: every key
// with the hook it reaches, and one call of every builder. The protocol
// tests compare them with what the list produces, so a message added to the
// list fails those tests until it is written here too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "protocol/kx_message_handler.h"

namespace Quillet::testing_support::protocol_tests {

using Build = std::function<bool(KXMessageHandler&)>;

// The four arrays sit at namespace scope so that the MeterLevels builder below, a lambda without
// captures, can name them. The 200 in kLevels2 and the -1 in kStereo2 lie outside 0 to 127, the
// range of one seven-bit data byte, while kLevels ends exactly on its upper edge.
inline const int32_t kLevels[2] = {5, 127};
inline const int32_t kLevels2[2] = {0, 200};
inline const int32_t kStereo[1] = {64};
inline const int32_t kStereo2[1] = {-1};

// The name holds one 16-bit unit, high byte first, so 0x00 0x41 is the unit 0x0041. nameLength
// counts bytes, not units, and must stay even for a wide name.
inline MarkerRecord wideRecord() {
    MarkerRecord r;
    r.number = 2;
    r.positionText[0] = '1';
    r.positionTextLength = 1;
    r.name[0] = 0x00;
    r.name[1] = 0x41;
    r.nameLength = 2;
    return r;
}

// The keys of the protocol, written out independently of the catalogue.
inline std::map<std::tuple<int, int, int>, std::pair<std::string, int>> expectedRoutes() {
    // The tuple is category, subcategory and command in the order of the message list. The value
    // pairs the hook name, spelled as ProbeHandler records it, with the control it is handed; -1
    // means no control and equals the default of HookCall::control. A std::map built from a list
    // keeps the first of two equal keys and drops the other, so a mistyped duplicate shows as a
    // size below kWrittenKeyCount.
    std::map<std::tuple<int, int, int>, std::pair<std::string, int>> routes = {
        {{0x00, 0x00, 0x00}, {"onHello", -1}},
        {{0x00, 0x40, 0x00}, {"onHelloReply", -1}},
        {{0x01, 0x00, 0x00}, {"onTrackList", -1}},
        {{0x01, 0x01, 0x00}, {"onColourTable", -1}},
        {{0x01, 0x02, 0x00}, {"onChannelCount", -1}},
        {{0x01, 0x03, 0x00}, {"onNumberedTitle", -1}},
        {{0x01, 0x40, 0x00}, {"onTrackListRequest", -1}},
        {{0x01, 0x41, 0x00}, {"onColourTableRequest", -1}},
        {{0x01, 0x42, 0x00}, {"onChannelCountRequest", -1}},
        {{0x01, 0x43, 0x00}, {"onNumberedTitleRequest", -1}},
        {{0x03, 0x00, 0x00}, {"onMeterLevels", -1}},
        {{0x03, 0x40, 0x00}, {"onMeterRequest", -1}},
        {{0x03, 0x40, 0x10}, {"onMeterReset", -1}},
        {{0x04, 0x00, 0x00}, {"onMarkerList", -1}},
        {{0x04, 0x00, 0x01}, {"onMarkerAck", -1}},
        {{0x04, 0x00, 0x0F}, {"onMarkerListWide", -1}},
        {{0x04, 0x00, 0x10}, {"onMarkerListStart", -1}},
        {{0x04, 0x01, 0x00}, {"onCurrentMarker", -1}},
        {{0x04, 0x01, 0x10}, {"onNoCurrentMarker", -1}},
        {{0x04, 0x41, 0x00}, {"onCurrentMarkerRequest", -1}},
        {{0x04, 0x41, 0x10}, {"onLocateMarkerRelease", -1}},
        {{0x04, 0x41, 0x11}, {"onLocateMarker", -1}},
        {{0x04, 0x42, 0x21}, {"onAddMarker", -1}},
        {{0x05, 0x00, 0x00}, {"onTimeDisplay", -1}},
        {{0x05, 0x01, 0x00}, {"onRemainingRecordTime", -1}},
        {{0x05, 0x02, 0x00}, {"onRecordingTime", -1}},
        {{0x05, 0x03, 0x00}, {"onRecordingTimeTotal", -1}},
        {{0x05, 0x40, 0x11}, {"onLocateTime", -1}},
        {{0x05, 0x44, 0x11}, {"onTimeDisplayInterval", -1}},
        {{0x06, 0x00, 0x00}, {"onPeerInfo", -1}},
        {{0x06, 0x40, 0x00}, {"onPeerInfoRequest", -1}},
    };
    // The bound is written as a plain 12 rather than taken from kControlCount, which keeps this
    // table independent of the header. Controls 0 to 12 with four keys apiece give 52 entries, and
    // with the 31 rows above that makes 83.
    for (int j = 0; j <= 12; ++j) {
        routes[{0x02, j, 0x10}] = {"onLampOff", j};
        routes[{0x02, j, 0x11}] = {"onLampOn", j};
        // Keys use the lamps' subcategory plus 0x40: control 3 has its lamp at 0x03 and its key at
        // 0x43.
        routes[{0x02, 0x40 + j, 0x10}] = {"onKeyRelease", j};
        routes[{0x02, 0x40 + j, 0x11}] = {"onKeyPress", j};
    }
    return routes;
}

// The number of keys above, and of the builder calls below and the keys they
// send (NumberedTitleRequest and PeerInfoRequest have no builder;
// sendOwnPeerInfo sends the key of PeerInfo again).
inline constexpr size_t kWrittenKeyCount = 83;
// 30 calls written out singly plus four for each of 13 controls: 30 + 52 = 82.
inline constexpr size_t kWrittenBuilderCalls = 82;
// One less than the calls, because PeerInfo and OwnPeerInfo share a key.
inline constexpr size_t kWrittenBuilderKeys = 81;

// One call of every builder, with valid arguments.
inline std::vector<std::pair<std::string, Build>> everyBuilder() {
    // The first member is a label for the call, without the "on" of the hook names. The lambdas
    // create their own queues, so an entry can be run repeatedly and in any order although sending
    // takes records out of the queue.
    std::vector<std::pair<std::string, Build>> builders = {
        {"Hello", [](KXMessageHandler& h) { return h.sendHello(); }},
        {"HelloReply", [](KXMessageHandler& h) { return h.sendHelloReply(); }},
        {"TrackList",
         [](KXMessageHandler& h) {
             // Two default-constructed records; the queue lives until the send returns, which is
             // as long as the pointer is used here.
             TrackRequestQueue q(2);
             return h.sendTrackList(&q);
         }},
        {"ColourTable",
         [](KXMessageHandler& h) {
             ColourEntryQueue q(2);
             return h.sendColourTable(&q);
         }},
        {"ChannelCount", [](KXMessageHandler& h) { return h.sendChannelCount(64); }},
        {"NumberedTitle", [](KXMessageHandler& h) { return h.sendNumberedTitle(0, "t", 1); }},
        {"TrackListRequest", [](KXMessageHandler& h) { return h.sendTrackListRequest(); }},
        {"ColourTableRequest", [](KXMessageHandler& h) { return h.sendColourTableRequest(); }},
        {"ChannelCountRequest", [](KXMessageHandler& h) { return h.sendChannelCountRequest(); }},
        {"MeterLevels",
         [](KXMessageHandler& h) { return h.sendMeterLevels(kLevels, kLevels2, 2, kStereo, kStereo2, 1); }},
        {"MeterRequest", [](KXMessageHandler& h) { return h.sendMeterRequest(20); }},
        {"MeterReset", [](KXMessageHandler& h) { return h.sendMeterReset(); }},
        {"MarkerList",
         [](KXMessageHandler& h) {
             MarkerRecordQueue q(1);
             return h.sendMarkerList(&q);
         }},
        {"MarkerAck", [](KXMessageHandler& h) { return h.sendMarkerAck(); }},
        {"MarkerListWide",
         [](KXMessageHandler& h) {
             // One prepared record instead of a default one, so that the wide name has a unit to
             // encode.
             MarkerRecordQueue q = {wideRecord()};
             return h.sendMarkerListWide(&q);
         }},
        {"MarkerListStart", [](KXMessageHandler& h) { return h.sendMarkerListStart(); }},
        {"CurrentMarker", [](KXMessageHandler& h) { return h.sendCurrentMarker(3); }},
        {"NoCurrentMarker", [](KXMessageHandler& h) { return h.sendNoCurrentMarker(); }},
        {"CurrentMarkerRequest", [](KXMessageHandler& h) { return h.sendCurrentMarkerRequest(); }},
        {"LocateMarkerRelease", [](KXMessageHandler& h) { return h.sendLocateMarkerRelease(); }},
        {"LocateMarker", [](KXMessageHandler& h) { return h.sendLocateMarker(3); }},
        {"AddMarker", [](KXMessageHandler& h) { return h.sendAddMarker("m", 1); }},
        {"TimeDisplay", [](KXMessageHandler& h) { return h.sendTimeDisplay("0", 1, 0); }},
        {"RemainingRecordTime", [](KXMessageHandler& h) { return h.sendRemainingRecordTime("1", 1); }},
        {"RecordingTime", [](KXMessageHandler& h) { return h.sendRecordingTime("2", 1); }},
        {"RecordingTimeTotal", [](KXMessageHandler& h) { return h.sendRecordingTimeTotal("3", 1); }},
        {"LocateTime", [](KXMessageHandler& h) { return h.sendLocateTime("4", 1); }},
        {"TimeDisplayInterval", [](KXMessageHandler& h) { return h.sendTimeDisplayInterval(20); }},
        {"PeerInfo", [](KXMessageHandler& h) { return h.sendPeerInfo(1, 2, 3, 4); }},
        {"OwnPeerInfo", [](KXMessageHandler& h) { return h.sendOwnPeerInfo(); }},
    };
    // Unlike expectedRoutes, this loop follows kControlCount. If a control were added, the list
    // would grow by four to 86 and no longer match kWrittenBuilderCalls until the written tables
    // are brought up to date.
    for (int j = 0; j < kControlCount; ++j) {
        // The control is captured by value, since the builder runs long after this loop variable
        // is gone.
        const auto control = static_cast<ControlIndex>(j);
        const std::string n = std::to_string(j);
        builders.push_back({"LampOff " + n, [control](KXMessageHandler& h) { return h.sendLampOff(control); }});
        builders.push_back({"LampOn " + n, [control](KXMessageHandler& h) { return h.sendLampOn(control); }});
        builders.push_back({"KeyRelease " + n, [control](KXMessageHandler& h) { return h.sendKeyRelease(control); }});
        builders.push_back({"KeyPress " + n, [control](KXMessageHandler& h) { return h.sendKeyPress(control); }});
    }
    return builders;
}

} // namespace Quillet::testing_support::protocol_tests
