// The fault suite's fixture: the end-to-end fixture (kx-host with the real
// module as a process, well-behaved consoles over loopback) plus a console
// that misbehaves on purpose, byte by byte, and the check that follows
// every fault: a fresh console links and gets its full report, and the host
// still answers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process_figures.h"
#include "protocol/message_key.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/loopback_client.h"

namespace Quillet::testing_support::faults_tests {

// The fault suite builds on the end-to-end fixture.
using namespace e2e_tests;

using Bytes = std::vector<uint8_t>;

// A console frame: header (change byte 0x10), key, payload, 0xF7.
Bytes consoleFrame(MessageKey key, const Bytes& payload = {});
Bytes helloFrame();
Bytes keyPressFrame(ControlIndex control);
Bytes keyReleaseFrame(ControlIndex control);
// The module's answer to a hello.
Bytes helloReplyFrame();
// Bytes joined.
Bytes operator+(Bytes a, const Bytes& b);

// Where needle starts in haystack at or after from, or npos; how often it
// occurs from there.
size_t findBytes(const Bytes& haystack, const Bytes& needle, size_t from = 0);
size_t countBytes(const Bytes& haystack, const Bytes& needle, size_t from = 0);

// What a stream from the module holds, frame by frame: whole frames only,
// each with a known key and the layout of its message. faults lists the
// first few problems (a byte outside a frame, a frame cut and glued to the
// next, a malformed payload), each with its offset.
struct StreamCheck {
    size_t frames = 0;
    size_t problems = 0;
    std::vector<std::string> faults;
};
// A stream read up to an arbitrary moment may end inside a frame that is
// still on its way: with unfinishedTail that last frame is left out.
StreamCheck checkModuleStream(const Bytes& stream, bool unfinishedTail = false);

// A console that does only what the test says: no hellos of its own, reads
// only when asked, and ends with a reset, an orderly close or a
// half-close. Every wait has a time-out.
class RawConsole {
public:
    // receiveBuffer > 0 makes the socket's receive buffer that small, so
    // that a module sending to a console that does not read meets a full
    // connection soon; sendBuffer > 0 likewise its send buffer, so that a
    // console sending faster than the module reads waits in small steps.
    bool connect(uint16_t port, int32_t receiveBuffer = 0, int32_t sendBuffer = 0);
    bool send(const Bytes& bytes, uint32_t timeoutMs = kAnswerMs);
    // Reads what arrives, waiting at most waitMs for more; returns the
    // number of bytes read in this call.
    size_t receive(uint32_t waitMs);
    // Reads until the received bytes hold pattern at or after from, or the
    // time runs out.
    bool receiveUntil(const Bytes& pattern, size_t from, uint32_t timeoutMs = kAnswerMs);
    // Reads (and keeps) until the module closes or resets the connection.
    bool waitClosedByModule(uint32_t timeoutMs = kAnswerMs);
    bool closedByModule() const { return client_.peerClosed(); }
    void halfClose();
    void reset();
    void close();
    const Bytes& received() const { return client_.received(); }

private:
    testing_support::LoopbackClient client_;
};

class FaultSuite : public EndToEnd {
protected:
    // Starts the host and waits until the module listens (it opens its
    // listener on its first idle call after the host is ready), so that
    // figures taken next include the listener.
    void startListeningHost(const std::vector<std::string>& arguments = {});
    // The check after every fault: a fresh well-behaved console links and
    // has its full report (peer info, lamps, the whole marker list) within
    // reportMs of connecting, the host answers a command, and the console
    // leaves again. forbidden: frame texts that must not reach it.
    void expectServedAgain(const std::string& after, uint32_t reportMs = kAnswerMs,
                           const std::vector<std::string>& forbidden = {});
    // Waits until the module has seen a console go (its service's trace line
    // from host line `from` on), so that the next console is not refused as
    // a second one.
    bool waitConsoleGone(size_t from);
    // What the host process holds now (native hosts).
    platform::ProcessFigures hostFigures();
    // Effect lines the host printed from line `from` on.
    size_t effectLines(size_t from) const { return host.count("host: ", from); }
};

} // namespace Quillet::testing_support::faults_tests
