// Writes the seed corpora of the frame fuzz targets from the protocol's own
// frames: the frame vectors of the protocol tests and at least one frame of
// every builder (the calls below, then a sample call from the message list
// for every key they leave out).
//
//   frames   one frame a file (kx_protocol_fuzz)
//   console  what a module sends a console: each built frame, and all of
//            them as one stream, behind the two bytes that seed the cuts
//            (kx_console_frames_fuzz)
//   lists    the payload of every built list frame behind the list choice
//            and two capacity bytes (kx_list_round_trip_fuzz)
//   host-calls  host sessions (fuzz/host_calls/host_script.h): every
//            console stream of a seed directory (two cut bytes, then the
//            stream) as it is and with the host acting inside the first
//            call; and a console session that makes every kind of host
//            call, once with each action inside each kind of call, and
//            with every host event between its pieces (kx_host_calls_fuzz)
//
// Usage: kx_fuzz_seeds frames|console|lists <directory>
//        kx_fuzz_seeds host-calls <console seed directory> <directory>
// (the directory is created when missing; files of the same names are
// replaced)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/host_calls/host_script.h"
#include "protocol/kx_message_handler.h"
#include "protocol/message_catalogue.h"
#include "tests/protocol/builder_samples.h"
#include "tests/protocol/frame_vectors.h"

namespace {

using namespace Quillet;
using Bytes = std::vector<uint8_t>;

class CollectingHandler : public KXMessageHandler {
public:
    std::vector<Bytes> frames;
    bool transmit(const uint8_t* data, uint32_t length) override {
        frames.emplace_back(data, data + length);
        return true;
    }
};

// A sample frame of every key of the message list with a builder that no
// frame built so far carries.
void addListedSamples(CollectingHandler& h) {
    for (const KeyEntry& entry : kKeyTable) {
        bool built = false;
        for (const Bytes& frame : h.frames)
            built = built || findKey(MessageKey{frame[5], frame[6], frame[7]}) == &entry;
        if (!built)
            testing_support::protocol_tests::sendSample(h, entry.message, entry.control);
    }
}

std::vector<Bytes> builtFrames() {
    CollectingHandler h;
    const int32_t levels[64] = {0, 5, 127};
    const int32_t stereo[2] = {64, 1};
    TrackRequestQueue tracks(3);
    tracks[1].trackIndex = 5;
    tracks[1].name[0] = 'A';
    tracks[1].nameLength = 1;
    ColourEntryQueue colours = {{1, 255, 0, 0}, {2, 0, 0x3FFF, 7}};
    MarkerRecordQueue markers(2);
    markers[0].number = 2;
    markers[0].positionText[0] = '1';
    markers[0].positionTextLength = 1;
    markers[0].name[1] = 'A';
    markers[0].nameLength = 2;
    MarkerRecordQueue wideMarkers = markers;
    MarkerRecordQueue manyMarkers(200, markers[0]);

    h.sendHello();
    h.sendHelloReply();
    h.sendTrackList(&tracks);
    h.sendColourTable(&colours);
    h.sendChannelCount(64);
    h.sendNumberedTitle(5, "Title", 5);
    h.sendTrackListRequest();
    h.sendColourTableRequest();
    h.sendChannelCountRequest();
    for (int j = 0; j < kControlCount; ++j) {
        const auto control = static_cast<ControlIndex>(j);
        h.sendLampOff(control);
        h.sendLampOn(control);
        h.sendKeyRelease(control);
        h.sendKeyPress(control);
    }
    h.sendMeterLevels(levels, levels, 64, stereo, stereo, 2);
    h.sendMeterRequest(100);
    h.sendMeterReset();
    h.sendMarkerList(&markers);
    h.sendMarkerAck();
    h.sendMarkerListWide(&wideMarkers);
    h.sendMarkerListWide(&manyMarkers);
    h.sendMarkerListStart();
    h.sendCurrentMarker(7);
    h.sendNoCurrentMarker();
    h.sendCurrentMarkerRequest();
    h.sendLocateMarkerRelease();
    h.sendLocateMarker(7);
    h.sendAddMarker("Verse", 5);
    h.sendTimeDisplay("0:00:01.000", 11, 1000);
    h.sendRemainingRecordTime("12:00:00", 8);
    h.sendRecordingTime("00:01:00", 8);
    h.sendRecordingTimeTotal("00:02:00", 8);
    h.sendLocateTime("1:02", 4);
    h.sendTimeDisplayInterval(20);
    h.sendOwnPeerInfo();
    addListedSamples(h);
    return h.frames;
}

bool writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

std::vector<std::pair<std::string, Bytes>> frameSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (const auto& vector : testing_support::protocol_tests::frameVectors())
        seeds.emplace_back("vector-" + vector.label, vector.bytes);
    const auto built = builtFrames();
    for (size_t i = 0; i < built.size(); ++i)
        seeds.emplace_back("built-" + std::to_string(i), built[i]);
    return seeds;
}

std::vector<std::pair<std::string, Bytes>> consoleSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    Bytes all = {0x01, 0x00};
    const auto built = builtFrames();
    for (size_t i = 0; i < built.size(); ++i) {
        Bytes one = {static_cast<uint8_t>(i), 0x00};
        one.insert(one.end(), built[i].begin(), built[i].end());
        seeds.emplace_back("built-" + std::to_string(i), one);
        all.insert(all.end(), built[i].begin(), built[i].end());
    }
    seeds.emplace_back("all-built", all);
    return seeds;
}

std::vector<std::pair<std::string, Bytes>> listSeeds() {
    // The list choice of kx_list_round_trip_fuzz for each list message.
    const std::pair<Message, uint8_t> choices[] = {
        {Message::TrackList, 0}, {Message::ColourTable, 1}, {Message::MarkerList, 2}, {Message::MarkerListWide, 3}};
    std::vector<std::pair<std::string, Bytes>> seeds;
    const auto built = builtFrames();
    for (size_t i = 0; i < built.size(); ++i) {
        const Bytes& frame = built[i];
        const KeyEntry* entry = findKey(MessageKey{frame[5], frame[6], frame[7]});
        for (const auto& [message, choice] : choices) {
            if (entry == nullptr || entry->message != message)
                continue;
            for (const uint8_t capacity : {0, 40}) {
                Bytes seed = {choice, capacity, 0x00};
                seed.insert(seed.end(), frame.begin() + 8, frame.end() - 1);
                seeds.emplace_back("list-" + std::to_string(i) + "-" + std::to_string(capacity), seed);
            }
        }
    }
    return seeds;
}

// A console session that makes every kind of call a host can act in:
// commands, locates, track names and colours (each committed), an added
// marker, and a hello after all.
Bytes consoleSession() {
    CollectingHandler h;
    const auto trackRequest = [](int32_t index, int32_t colour, const std::string& name) {
        TrackRequestQueue tracks(1);
        tracks[0].trackIndex = index;
        tracks[0].colourIndex = colour;
        name.copy(tracks[0].name, name.size());
        tracks[0].nameLength = static_cast<int32_t>(name.size());
        return tracks;
    };
    ColourEntryQueue colours = {{2, 0x3FFF, 0, 0}, {3, 0, 0x3FFF, 0}};
    TrackRequestQueue first = trackRequest(0, 2, "Inside 0");
    TrackRequestQueue second = trackRequest(1, 3, "Inside 1");
    h.sendHello();
    h.sendColourTable(&colours);
    h.sendKeyPress(ControlIndex::Start);
    h.sendLocateMarker(1);
    h.sendTrackList(&first);
    h.sendAddMarker("Inside mark", 11);
    h.sendKeyPress(ControlIndex::Stop);
    h.sendKeyPress(ControlIndex::Cycle);
    h.sendTrackList(&second);
    h.sendLocateTime("0:00:05.000", 11);
    h.sendKeyPress(ControlIndex::ReturnToZero);
    h.sendKeyPress(ControlIndex::LocateEnd);
    h.sendKeyPress(ControlIndex::RecordEnableAll);
    h.sendMeterReset();
    h.sendMarkerAck();
    h.sendHello();
    Bytes stream;
    for (const Bytes& frame : h.frames)
        stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

// A host session: the header, the plans, the console's stream.
Bytes hostSession(uint8_t choice, uint16_t cutSeed, const Bytes& inside, const Bytes& events, const Bytes& stream) {
    Bytes seed = {choice, static_cast<uint8_t>(inside.size()), static_cast<uint8_t>(events.size()),
                  static_cast<uint8_t>(cutSeed & 0xFF), static_cast<uint8_t>(cutSeed >> 8)};
    seed.insert(seed.end(), inside.begin(), inside.end());
    seed.insert(seed.end(), events.begin(), events.end());
    seed.insert(seed.end(), stream.begin(), stream.end());
    return seed;
}

std::vector<std::pair<std::string, Bytes>> hostCallSeeds(const std::filesystem::path& consoleSeeds) {
    using namespace Quillet::FuzzChecks;
    std::vector<std::pair<std::string, Bytes>> seeds;
    const InsideAction idle = InsideAction::Idle;
    const Bytes idleInsideAny = {insidePlanByte(nullptr, &idle)};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(consoleSeeds, error)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.size() < 2)
            continue;
        const uint16_t cuts = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
        const Bytes stream(bytes.begin() + 2, bytes.end());
        const std::string name = entry.path().filename().string();
        seeds.emplace_back("console-" + name, hostSession(0, cuts, {}, {}, stream));
        seeds.emplace_back("console-" + name + "-two-idle",
                           hostSession(kTwoInstances, cuts, idleInsideAny, {}, stream));
    }

    const Bytes session = consoleSession();
    for (const auto& [callName, call] : hostCallNames()) {
        for (const auto& [actionName, action] : insideActionNames()) {
            const Bytes plan = {insidePlanByte(&call, &action)};
            const std::string name = std::string("session-") + callName + "-" + actionName;
            seeds.emplace_back(name, hostSession(0, 7, plan, {}, session));
            seeds.emplace_back(name + "-two-no-terminate",
                               hostSession(kTwoInstances | kSkipTerminate, 7, plan, {}, session));
        }
    }
    // Pieces that arrive while the host runs its idle loop inside a command,
    // two levels deep.
    const HostCall command = HostCall::Command;
    const Bytes nested = {insidePlanByte(&command, &idle), insidePlanByte(&command, &idle)};
    seeds.emplace_back("session-nested-arrivals", hostSession(kTwoInstances, 3, nested, Bytes(40, 0x01), session));
    // Every host event once between the pieces, each with two arguments.
    Bytes events;
    for (uint8_t argument : {0x00, 0x50})
        for (uint8_t event = 0; event < 16; ++event)
            events.push_back(static_cast<uint8_t>(argument | event));
    seeds.emplace_back("session-host-events", hostSession(kSlowIdle | kJumpingClock, 11, {}, events, session));
    seeds.emplace_back("session-churn", hostSession(kTwoInstances | kChurnProject, 5, idleInsideAny, {}, session));

    // Keys that arrive one after the other while the host runs its idle
    // loop inside the first two commands, with two instances: each must run
    // them in order.
    CollectingHandler keys;
    keys.sendHello();
    for (int round = 0; round < 3; ++round)
        for (ControlIndex control :
             {ControlIndex::Start, ControlIndex::Stop, ControlIndex::Cycle, ControlIndex::ReturnToZero,
              ControlIndex::LocateEnd, ControlIndex::RecordEnableAll})
            keys.sendKeyPress(control);
    Bytes keyStream;
    for (const Bytes& frame : keys.frames)
        keyStream.insert(keyStream.end(), frame.begin(), frame.end());
    seeds.emplace_back("keys-arriving-inside-commands",
                       hostSession(kTwoInstances, 1, nested, Bytes(40, 0x01), keyStream));
    // Two track names in one request, the open project announced again
    // inside the first rename: the step goes on, and its edits are
    // committed.
    CollectingHandler named;
    TrackRequestQueue both(2);
    for (int32_t i = 0; i < 2; ++i) {
        const std::string name = "Track " + std::to_string(i);
        both[static_cast<size_t>(i)].trackIndex = i;
        both[static_cast<size_t>(i)].colourIndex = 2 + i;
        name.copy(both[static_cast<size_t>(i)].name, name.size());
        both[static_cast<size_t>(i)].nameLength = static_cast<int32_t>(name.size());
    }
    named.sendHello();
    named.sendTrackList(&both);
    Bytes namedStream;
    for (const Bytes& frame : named.frames)
        namedStream.insert(namedStream.end(), frame.begin(), frame.end());
    const HostCall rename = HostCall::Rename;
    const InsideAction reannounce = InsideAction::ReannounceProject;
    seeds.emplace_back("tracks-project-announced-inside-rename",
                       hostSession(0, 1, {insidePlanByte(&rename, &reannounce)}, {}, namedStream));
    // A console that holds the locate key and goes: its repeats end.
    CollectingHandler held;
    held.sendHello();
    held.sendKeyPress(ControlIndex::LocateNextMarker);
    Bytes heldStream;
    for (const Bytes& frame : held.frames)
        heldStream.insert(heldStream.end(), frame.begin(), frame.end());
    heldStream.resize(heldStream.size() + 60, 0x00);
    seeds.emplace_back("held-key-console-goes",
                       hostSession(0, 1, {}, {0x00, 0x00, 0x00, 0x0F, 0x33, 0x33}, heldStream));
    return seeds;
}

} // namespace

int main(int argc, char** argv) {
    const std::string kind = argc >= 3 ? argv[1] : "";
    std::vector<std::pair<std::string, Bytes>> seeds;
    if (kind == "frames" && argc == 3) {
        seeds = frameSeeds();
    } else if (kind == "console" && argc == 3) {
        seeds = consoleSeeds();
    } else if (kind == "lists" && argc == 3) {
        seeds = listSeeds();
    } else if (kind == "host-calls" && argc == 4) {
        seeds = hostCallSeeds(argv[2]);
    } else {
        std::fprintf(stderr,
                     "usage: %s frames|console|lists <corpus directory>\n"
                     "       %s host-calls <console seed directory> <corpus directory>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[argc - 1];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    for (const auto& [name, bytes] : seeds) {
        if (!writeFile(directory / name, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", (directory / name).string().c_str());
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), directory.string().c_str());
    return 0;
}
