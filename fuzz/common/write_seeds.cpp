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
//
// Usage: kx_fuzz_seeds frames|console|lists <directory>   (the directory is
// created when missing; files of the same names are replaced)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

} // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    std::vector<std::pair<std::string, Bytes>> seeds;
    if (kind == "frames") {
        seeds = frameSeeds();
    } else if (kind == "console") {
        seeds = consoleSeeds();
    } else if (kind == "lists") {
        seeds = listSeeds();
    } else {
        std::fprintf(stderr, "usage: %s frames|console|lists <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[2];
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
