// Writes the seed corpus of the protocol fuzz target: the frame vectors of
// the protocol tests and one frame of every builder, one file each.
//
// Usage: kx_protocol_fuzz_seeds <directory>   (the directory must exist or
// be creatable; existing files of the same names are replaced)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/kx_message_handler.h"
#include "tests/protocol/frame_vectors.h"

namespace {

using namespace Quillet;
using Bytes = std::vector<uint8_t>;

// Keeps every frame the builders hand to transmit, in call order. That order matters beyond this
// class, because main names the files by position in frames.
class CollectingHandler : public KXMessageHandler {
public:
    std::vector<Bytes> frames;
    bool transmit(const uint8_t* data, uint32_t length) override
    {
        // Copies the bytes, so a stored frame does not depend on the builder's buffer after the
        // call returns.
        frames.emplace_back(data, data + length);
        return true;
    }
};

std::vector<Bytes> builtFrames()
{
    CollectingHandler h;
    // The elements not listed are zero, so 61 of the 64 levels are silent.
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
    // Only the second character is set, yet nameLength is 2, so the name counts a first character
    // left at its default.
    markers[0].name[1] = 'A';
    markers[0].nameLength = 2;
    // The list builders take records out of the queue they are given, so each send needs a queue
    // of its own, copied before the first send.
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
    // Four frames per control. With one frame from each of the nine calls above, control 0 fills
    // built-9 to built-12 and control 1 starts at built-13; a call inserted earlier renumbers all
    // later files.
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
    // A single call writes a single page, so records that do not fit it stay in the queue and
    // reach no seed.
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
    return h.frames;
}

bool writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write; it
    // also reports errors that surface only when buffered bytes are flushed.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    // The error is not examined here: without a usable directory the first writeFile fails and the
    // program returns 1.
    std::filesystem::create_directories(directory, error);

    std::vector<std::pair<std::string, Bytes>> seeds;
    for (const auto& vector : ProtocolVectors::frameVectors())
        seeds.emplace_back("vector-" + vector.label, vector.bytes);
    const auto built = builtFrames();
    for (size_t i = 0; i < built.size(); ++i)
        seeds.emplace_back("built-" + std::to_string(i), built[i]);

    // Stops at the first failure, leaving the files already written in place.
    for (const auto& [name, bytes] : seeds) {
        if (!writeFile(directory / name, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", (directory / name).string().c_str());
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), directory.string().c_str());
    return 0;
}
