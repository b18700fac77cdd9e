// One input of kx_host_calls_fuzz, read as the script of a host session:
//
//   byte 0      how the host behaves throughout (HostChoice bits)
//   byte 1      length A of the inside plan
//   byte 2      length B of the event plan
//   bytes 3, 4  the seed of the delivery cuts (low byte first)
//   A bytes     the inside plan: what the host does inside the calls the
//               module makes on it, in the order it makes them, one byte
//               for each call it acts in (insideActionsOf)
//   B bytes     the event plan: one byte before each piece of console
//               bytes, saying what happens on the host meanwhile
//               (host_events.h)
//   the rest    the console's byte stream
//
// A short input leaves the later parts empty; a plan that runs out means
// nothing more happens there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/simulated_host.h"

namespace Quillet::FuzzChecks {

// Bits of byte 0.
enum HostChoice : uint8_t {
    kTwoInstances = 0x01,  // two instances of the extension, one otherwise
    kSkipTerminate = 0x02, // the extensions are released without terminate
    kJumpingClock = 0x04,  // the time the module reads jumps
    kSlowIdle = 0x08,      // an idle pass every 250 ms instead of every 10 ms
    kChurnProject = 0x10,  // the host closes and reopens the project by itself
};

// The deepest inside action the plan may start: actions inside calls made
// inside actions, up to this many levels.
constexpr int32_t kMaxInsideDepth = 3;

// A run of plan bytes, taken one at a time.
class PlanBytes {
public:
    PlanBytes() = default;
    PlanBytes(const uint8_t* data, size_t length) : data_(data), length_(length) {}
    // The next byte, without taking it; false when the plan has run out.
    bool peek(uint8_t* byte) const {
        if (at_ == length_)
            return false;
        *byte = data_[at_];
        return true;
    }
    // Takes the next byte; false when the plan has run out.
    bool next(uint8_t* byte) {
        if (!peek(byte))
            return false;
        ++at_;
        return true;
    }

private:
    const uint8_t* data_ = nullptr;
    size_t length_ = 0;
    size_t at_ = 0;
};

struct HostScript {
    uint8_t choice = 0;
    uint32_t cutSeed = 1;
    PlanBytes inside;
    PlanBytes events;
    const uint8_t* stream = nullptr;
    size_t streamLength = 0;
};

// Cuts an input into its parts.
HostScript readHostScript(const uint8_t* data, size_t size);

// The extension instances of byte 0.
int32_t instancesFor(uint8_t choice);
// Sets the options that byte 0 chooses and that a host reads as it runs.
void chooseHostOptions(uint8_t choice, HostOptions& options);
// The time between two idle passes of byte 0, in milliseconds.
int64_t idleStepFor(uint8_t choice);

// The actions the host takes inside a call of kind call, from the plan. The
// next byte of the plan waits for a call of the kind its bits 4 to 6 name
// (0 to 5: command, locate, rename, colour, add-marker, commit, in the order
// of HostCall; 6 and 7: a call of any kind); a call of another kind gets no
// action and leaves the byte. Its low three bits choose none (0, 1), idle,
// terminate, release, close-project, reopen-project or reannounce-project
// (2 to 7); bit 3 asks for one more action from the byte after it, in the
// same call, whatever that byte's kind. No byte is taken at depth
// kMaxInsideDepth or deeper.
std::vector<InsideAction> insideActionsOf(PlanBytes& plan, HostCall call, int32_t depth);

// The plan byte that takes action (none when null) inside the next call of
// kind call, or of any kind when call is null; for writing seeds.
uint8_t insidePlanByte(const HostCall* call, const InsideAction* action);

} // namespace Quillet::FuzzChecks
