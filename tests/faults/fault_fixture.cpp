// The fault fixture: the misbehaving console's raw frames and the check of the
// byte stream it gets back, frame by frame, naming the first faults found.
#include "tests/faults/fault_fixture.h"

#include <algorithm>
#include <cstdio>

#include "platform/sockets.h"
#include "platform/threads.h"
#include "protocol/frame_format.h"
#include "protocol/frame_text.h"

namespace Quillet::testing_support::faults_tests {

namespace {

// Caps the texts kept in StreamCheck::faults. StreamCheck::problems goes on counting past it, so
// tests judge a stream by problems and use faults only for the message.
constexpr size_t kFaultsShown = 5;
constexpr uint8_t kKeyCategory = 0x02;
// The control's index is added to this to form the key's second byte: index 5 gives 0x45. Press
// and release of one control differ only in the command byte.
constexpr uint8_t kKeyBase = 0x40;
constexpr uint8_t kPressCommand = 0x11;
constexpr uint8_t kReleaseCommand = 0x10;

std::string hexByte(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// Offsets count from the start of the checked stream, not from the frame at fault.
void noteProblem(StreamCheck* check, size_t offset, const std::string& what) {
    ++check->problems;
    if (check->faults.size() < kFaultsShown)
        check->faults.push_back("at byte " + std::to_string(offset) + ": " + what);
}

} // namespace

// GCC 12 at -O3 follows the insert into the eight-byte head down to a copy
// it takes for one past the head's end, or out of an empty payload; only
// this function is spared those warnings.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
// The payload is copied unchecked, so a caller that wants a well-formed frame must keep its bytes
// below 0x80. With no payload the frame is nine bytes: eight of head and key, then the end byte.
Bytes consoleFrame(MessageKey key, const Bytes& payload) {
    Bytes frame{kFrameStart, kManufacturerId, kChangeOutgoing, kModelGroupId,
                kModelId,    key.category,    key.subCategory, key.command};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(kFrameEnd);
    return frame;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Bytes helloFrame() { return consoleFrame({0x00, 0x00, 0x00}); }

Bytes keyPressFrame(ControlIndex control) {
    return consoleFrame({kKeyCategory, static_cast<uint8_t>(kKeyBase + static_cast<uint8_t>(control)), kPressCommand});
}

Bytes keyReleaseFrame(ControlIndex control) {
    return consoleFrame(
        {kKeyCategory, static_cast<uint8_t>(kKeyBase + static_cast<uint8_t>(control)), kReleaseCommand});
}

// Complete with its end byte, so a search for it matches only a reply with an empty payload.
Bytes helloReplyFrame() { return consoleFrame({0x00, 0x40, 0x00}); }

// The left operand is taken by value, so in a chain of joins each temporary is moved along and
// extended rather than copied again.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

size_t findBytes(const Bytes& haystack, const Bytes& needle, size_t from) {
    // An empty needle counts as not found; otherwise countBytes would step forward by zero and
    // never end. The check of from also keeps the search's start inside haystack.
    if (needle.empty() || from >= haystack.size())
        return std::string::npos;
    const auto at =
        std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(), needle.begin(), needle.end());
    return at == haystack.end() ? std::string::npos : static_cast<size_t>(at - haystack.begin());
}

size_t countBytes(const Bytes& haystack, const Bytes& needle, size_t from) {
    size_t n = 0;
    // Steps over each match whole, so overlapping ones are not counted: two equal bytes sought in
    // a run of three are found at 0, the search resumes at 2, and the count is 1.
    for (size_t at = findBytes(haystack, needle, from); at != std::string::npos;
         at = findBytes(haystack, needle, at + needle.size()))
        ++n;
    return n;
}

StreamCheck checkModuleStream(const Bytes& stream, bool unfinishedTail) {
    StreamCheck check;
    size_t i = 0;
    while (i < stream.size()) {
        if (stream[i] != kFrameStart) {
            // A run of stray bytes is one problem, however long, and the scan resumes at the next
            // start byte or at the end of the stream.
            const size_t next =
                std::find(stream.begin() + static_cast<std::ptrdiff_t>(i), stream.end(), kFrameStart) - stream.begin();
            noteProblem(&check, i, std::to_string(next - i) + " bytes outside a frame, from " + hexByte(stream[i]));
            i = next;
            continue;
        }
        const size_t end =
            std::find(stream.begin() + static_cast<std::ptrdiff_t>(i), stream.end(), kFrameEnd) - stream.begin();
        if (end == stream.size()) {
            // Only 7-bit bytes after the start byte can be a frame still arriving. A second start
            // byte in the tail means the first frame was cut, which is a problem even with
            // unfinishedTail.
            const bool onItsWay =
                unfinishedTail && std::find_if(stream.begin() + static_cast<std::ptrdiff_t>(i) + 1, stream.end(),
                                               [](uint8_t b) { return b >= 0x80; }) == stream.end();
            if (!onItsWay)
                noteProblem(&check, i, "a frame without its end byte (" + std::to_string(end - i) + " bytes)");
            // No end byte remains anywhere ahead, so no later frame can be whole. The tail is not
            // counted in frames.
            break;
        }
        // The module writes 7-bit bytes between start and end; a start byte
        // there is the beginning of the next frame after a cut one.
        for (size_t k = i + 1; k < end; ++k) {
            // Only the first such byte is noted per frame. For start 01 start 02 end, the byte at
            // offset 2 is reported, all five bytes are still described below as one frame, and the
            // scan goes on at offset 5.
            if (stream[k] >= 0x80) {
                noteProblem(&check, i,
                            "byte " + hexByte(stream[k]) + " inside the frame at byte " + std::to_string(k) +
                                " (a frame cut and joined to the next)");
                break;
            }
        }
        const std::string text = describeFrame(stream.data() + i, static_cast<uint32_t>(end - i + 1));
        // The verdict rests on the wording of describeFrame: if those phrases change, this test
        // must change with them. The last two count only at the beginning of the text.
        if (text.find("malformed payload") != std::string::npos || text.rfind("not a frame", 0) == 0 ||
            text.rfind("unknown key", 0) == 0)
            noteProblem(&check, i, text.substr(0, 160));
        // Counts faulty frames too, so frames above zero says only that something ended with an
        // end byte.
        ++check.frames;
        i = end + 1;
    }
    return check;
}

bool RawConsole::connect(uint16_t port, int32_t receiveBuffer, int32_t sendBuffer) {
    // The module opens its listener on its first idle call after the host
    // is ready: a refused connection is tried again for a while.
    const bool connected = testing_support::waitUntil([&] { return client_.connect(port, receiveBuffer, kAnswerMs); },
                                                      kAnswerMs, [] { platform::sleepMs(20); });
    if (!connected)
        return false;
    // The send buffer is set once connected; zero or less leaves the system's size. If setting it
    // fails the result is false although the connection is open.
    return sendBuffer <= 0 || platform::sockSetSendBufferSize(client_.handle(), sendBuffer) == 0;
}

bool RawConsole::send(const Bytes& bytes, uint32_t timeoutMs) {
    // Nothing to send counts as sent, without touching the connection.
    return bytes.empty() || client_.sendAll(bytes.data(), static_cast<uint32_t>(bytes.size()), timeoutMs);
}

size_t RawConsole::receive(uint32_t waitMs) { return client_.receiveFor(waitMs); }

bool RawConsole::receiveUntil(const Bytes& pattern, size_t from, uint32_t timeoutMs) {
    // Searches everything received since the last clearing, so a pattern that came earlier is
    // found at once unless from lies past it.
    const auto found = [&] { return findBytes(client_.received(), pattern, from) != std::string::npos; };
    // A closed connection ends the wait early, but the result is still whether the pattern came,
    // so bytes that arrived before the close count.
    testing_support::waitUntil([&] { return found() || client_.peerClosed(); }, timeoutMs,
                               [&] { client_.receiveFor(20); });
    return found();
}

bool RawConsole::waitClosedByModule(uint32_t timeoutMs) { return client_.waitPeerClosed(timeoutMs); }

void RawConsole::halfClose() { client_.shutdownSend(); }

void RawConsole::reset() { client_.reset(); }

void RawConsole::close() { client_.close(); }

void FaultSuite::expectServedAgain(const std::string& after, uint32_t reportMs,
                                   const std::vector<std::string>& forbidden) {
    SCOPED_TRACE("the console that follows " + after);
    // Without reconnecting, a refused or dropped first connection shows up as a failure instead of
    // being hidden by a second try.
    TestConsole& c = addConsole([](Console::LinkOptions& o) { o.reconnect = false; });
    const uint64_t from = c.link->now();
    // Waits longer than reportMs allows, so that a late report is measured and fails with its
    // time. A reportMs of 1000 gives at least 2000 ms here.
    const bool reported =
        waitFor([&] { return c.link->linkState() == Console::LinkState::Linked && c.link->state().markerListComplete; },
                std::max<uint32_t>(reportMs, kAnswerMs) + 1000);
    const uint64_t took = c.link->now() - from;
    // The checks from here on do not return on failure, so the console is always stopped and
    // removed below.
    EXPECT_TRUE(reported) << context();
    EXPECT_LE(took, reportMs) << "the full report took " << took << " ms\n" << context();
    EXPECT_NE(c.find("PeerInfo 0 30 0 0"), std::string::npos) << context();
    EXPECT_EQ(c.link->state().markers.size(), 8u) << context();
    EXPECT_EQ(c.link->connections(), 1u) << context();
    for (const std::string& text : forbidden)
        EXPECT_EQ(c.find(text), std::string::npos) << text << "\n" << context();
    EXPECT_EQ(hostCommand("dump transport"), "ok") << context();
    c.link->stop();
    consoles.pop_back();
}

void FaultSuite::startListeningHost(const std::vector<std::string>& arguments) {
    ASSERT_NO_FATAL_FAILURE(startHost(arguments));
    // Taken before the probe connects, so that the wait below sees the probe's own departure.
    const size_t mark = host.lineCount();
    RawConsole probe;
    ASSERT_TRUE(probe.connect(port)) << context();
    probe.close();
    ASSERT_TRUE(waitConsoleGone(mark)) << context();
}

// Take from before closing the console: a later mark can miss its line and run into the time-out,
// while one too early can match the departure of a previous console.
bool FaultSuite::waitConsoleGone(size_t from) {
    // An orderly end is reported as a disconnect, a reset as a failure.
    return waitFor([&] {
        return host.find("VComPlus::onDisconnected", from) != std::string::npos ||
               host.find("VComPlus::onConnectionFailed", from) != std::string::npos;
    });
}

platform::ProcessFigures FaultSuite::hostFigures() {
    platform::ProcessFigures figures;
    // A failed query marks the test as failed but does not stop it; the caller still gets a
    // figures object back.
    EXPECT_TRUE(platform::processFigures(host.pid(), &figures)) << "cannot inspect the host, process " << host.pid();
    return figures;
}

} // namespace Quillet::testing_support::faults_tests
