// Reading an input as a host session: its parts, the host's options and
// the actions inside the module's calls.
#include "fuzz/host_calls/host_script.h"

#include <algorithm>
#include <iterator>

namespace Quillet::FuzzChecks {
namespace {

constexpr size_t kHeaderBytes = 5;
constexpr uint8_t kMoreActions = 0x08;
constexpr uint8_t kActionMask = 0x07;
constexpr uint8_t kFirstAction = 2;
constexpr uint8_t kCallMask = 0x70;
constexpr uint8_t kCallShift = 4;
// HostCall values must stay below this one, because insideActionsOf compares a byte's kind with
// the call only when the kind is smaller.
constexpr uint8_t kAnyCall = 6;

// The actions in the order of the plan's values 2 to 7.
constexpr InsideAction kActions[] = {InsideAction::Idle,          InsideAction::Terminate,
                                     InsideAction::Release,       InsideAction::CloseProject,
                                     InsideAction::ReopenProject, InsideAction::ReannounceProject};

} // namespace

HostScript readHostScript(const uint8_t* data, size_t size) {
    HostScript script;
    // Returning here also keeps size - at below from wrapping around; choice and cutSeed keep
    // their defaults, 0 and 1.
    if (size < kHeaderBytes) {
        // Too short for a header: all of it is console bytes.
        script.stream = data;
        script.streamLength = size;
        return script;
    }
    script.choice = data[0];
    script.cutSeed = static_cast<uint32_t>(data[3] | (data[4] << 8));
    size_t at = kHeaderBytes;
    // Each length is cut to the bytes left, so at never passes size. With 12 bytes and data[1] =
    // 200, the inside plan gets 7 and the events and stream are empty.
    const size_t insideLength = std::min<size_t>(data[1], size - at);
    script.inside = PlanBytes(data + at, insideLength);
    at += insideLength;
    const size_t eventLength = std::min<size_t>(data[2], size - at);
    script.events = PlanBytes(data + at, eventLength);
    at += eventLength;
    script.stream = data + at;
    script.streamLength = size - at;
    return script;
}

int32_t instancesFor(uint8_t choice) { return (choice & kTwoInstances) != 0 ? 2 : 1; }

void chooseHostOptions(uint8_t choice, HostOptions& options) {
    options.skipTerminate = (choice & kSkipTerminate) != 0;
    options.jumpingClock = (choice & kJumpingClock) != 0;
    options.reopenProjectMs = (choice & kChurnProject) != 0 ? 400 : 0;
}

int64_t idleStepFor(uint8_t choice) { return (choice & kSlowIdle) != 0 ? 250 : 10; }

std::vector<InsideAction> insideActionsOf(PlanBytes& plan, HostCall call, int32_t depth) {
    std::vector<InsideAction> actions;
    uint8_t byte = 0;
    // Only peeks, so a byte meant for another kind of call is still there for a later one.
    if (depth >= kMaxInsideDepth || !plan.peek(&byte))
        return actions;
    const uint8_t kind = (byte & kCallMask) >> kCallShift;
    if (kind < kAnyCall && kind != static_cast<uint8_t>(call))
        return actions;
    bool more = true;
    // The first pass takes the byte just peeked. In a call of kind 2, 0x2B then 0x04 gives
    // Terminate, then Release, and stops.
    while (more && plan.next(&byte)) {
        const uint8_t value = byte & kActionMask;
        // Values 0 and 1 still use up their byte, so a plan can let a matching call pass without
        // an action.
        if (value >= kFirstAction)
            actions.push_back(kActions[value - kFirstAction]);
        more = (byte & kMoreActions) != 0;
    }
    return actions;
}

uint8_t insidePlanByte(const HostCall* call, const InsideAction* action) {
    const uint8_t kind = call != nullptr ? static_cast<uint8_t>(*call) : kAnyCall;
    uint8_t value = 0;
    // The action must be listed in kActions: a failed search would give 6 + 2 = 8, which is the
    // kMoreActions bit.
    if (action != nullptr)
        value = static_cast<uint8_t>(std::find(std::begin(kActions), std::end(kActions), *action) -
                                     std::begin(kActions) + kFirstAction);
    // Kind 2 with CloseProject gives 0x25; two nulls give 0x60.
    return static_cast<uint8_t>((kind << kCallShift) | value);
}

} // namespace Quillet::FuzzChecks
