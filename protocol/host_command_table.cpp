// The rules of each control's press and release: the host command it runs and
// the bound parameter that decides, in control order.
#include "protocol/host_command_table.h"
#include "protocol/parameter_index.h"

namespace Quillet {

namespace {

using C = ControlIndex;
using P = KeyPressRule;
using R = KeyReleaseRule;

// The parameters of the extension's bound-parameter table that the rules
// read.
constexpr int32_t kRecordParameter = ParameterIndex::kRecord;
constexpr int32_t kFastForwardParameter = ParameterIndex::kFastForward;
constexpr int32_t kFastRewindParameter = ParameterIndex::kFastRewind;
constexpr int32_t kRecordLockedParameter = ParameterIndex::kRecordLocked;
// Negative, so onKeyPress leaves the parameter null instead of indexing the table.
constexpr int32_t kNone = -1;

} // namespace

// Rows must stand in ControlIndex order, since they are found by position. RecordLock and
// RecordLockOn share one command and differ in their rules.
const std::array<ControlCommand, kControlCount> kControlCommands{{
    {C::Record, kRecordCommand, P::Run, R::Base, kNone},
    {C::Start, {"Transport", "Start"}, P::Run, R::Base, kNone},
    {C::Stop, {"Transport", "Stop"}, P::Run, R::Base, kNone},
    {C::Cycle, {"Transport", "Cycle"}, P::Run, R::Base, kNone},
    {C::FastForward, {"Transport", "Fast Forward"}, P::RunWhileOff, R::Run, kFastForwardParameter},
    {C::FastRewind, {"Transport", "Fast Rewind"}, P::RunWhileOff, R::Run, kFastRewindParameter},
    {C::RecordEnableAll, {"Edit", "Record Enable All Tracks"}, P::Run, R::Base, kNone},
    {C::LocatePreviousMarker, kLocatePreviousCommand, P::LocateAndHold, R::EndHold, kNone},
    {C::LocateNextMarker, kLocateNextCommand, P::LocateAndHold, R::EndHold, kNone},
    {C::ReturnToZero, {"Transport", "Return to Zero"}, P::RunWithLamp, R::LampOff, kNone},
    {C::LocateEnd, {"Transport", "Locate End"}, P::RunWithLamp, R::LampOff, kNone},
    {C::RecordLock, kLockRecordCommand, P::RunWhileRecording, R::Base, kRecordParameter},
    {C::RecordLockOn, kLockRecordCommand, P::LockOn, R::LampOff, kRecordLockedParameter},
}};

const ControlCommand* controlCommand(ControlIndex control) {
    if (!isValidControl(control))
        return nullptr;
    const ControlCommand& row = kControlCommands[static_cast<size_t>(control)];
    return row.control == control ? &row : nullptr;
}

} // namespace Quillet
