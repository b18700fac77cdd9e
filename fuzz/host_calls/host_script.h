// One input of kx_host_calls_fuzz, read as the script of a host session:
//
//   byte 0      how the host behaves throughout (HostChoice bits)
//   byte 1      length A of the inside plan
//   byte 2      length B of the event plan
//   bytes 3, 4  the seed of the delivery cuts (low byte first)
//   A bytes     the inside plan: one byte for each call the module makes
//               on the host, in the order it makes them, saying what the
//               host does inside it (insideActionsOf)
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
    // The next byte; false when the plan has run out.
    bool next(uint8_t* byte) {
        if (at_ == length_)
            return false;
        *byte = data_[at_++];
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

// The actions the host takes inside a call, from the plan: the low three
// bits of a byte choose none (0, 1), idle, terminate, release,
// close-project, reopen-project or reannounce-project (2 to 7); bit 3 asks
// for one more action from the next byte, in the same call. No byte is
// taken at kMaxInsideDepth or deeper.
std::vector<InsideAction> insideActionsOf(PlanBytes& plan, int32_t depth);

} // namespace Quillet::FuzzChecks
