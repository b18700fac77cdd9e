// The host's named objects (transport, mixer and its channels, the recording
// service), their parameters and meters.
//
// Reference rule: pointers that these operations return (members, children,
// meter parameters) are borrowed. They stay valid while the object that gave
// them lives in the host's tree; a caller that keeps one takes its own
// reference, with addRef or with queryInterface (which adds one).
//
// Text rule for every operation that fills a caller's buffer: the host
// writes at most capacity 16-bit units, the terminating zero included, and
// cuts longer text. A null buffer or a capacity below 1 gives
// kInvalidArgument and writes nothing.
#pragma once
#include <cstdint>
#include "module/interfaces/funknown.h"

namespace Quillet {

// A value that the host shows and changes. Attach an IDependent to it with
// IUpdateHandler::attachDependent to hear of its changes.
class IHostParameter : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0201, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x21);

    // Switches answer 0 (off) or 1 (on); lists their entry's index.
    virtual int32_t intValue() = 0;
    // The value as the host computes with it (a fraction, seconds, dB).
    virtual double floatValue() = 0;
    // The value as the host shows it: "-12.5", "-oo", "0:01:02.500" ...
    // 0, or kInvalidArgument (see the text rule above).
    virtual tresult displayText(char16_t* buffer, int32_t capacity) = 0;
};

// A node of the host's object trees.
class IHostObject : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0202, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x22);

    // The object's 8-bit name: its class of object for channels
    // ("AudioChannel", "OutputChannel"), its own name for top-level objects
    // ("Transport", "QMX Mixer"). Never null; constant for the object's life.
    virtual const char* objectName() = 0;
    // The 16-bit title that the user sees ("Stereo Out"). Never null.
    virtual const char16_t* objectTitle() = 0;
    // A member by its exact 8-bit name: a parameter (IHostParameter), a
    // meter (IHostMeter) or another object. Borrowed; null when there is no
    // such member or name is null.
    virtual FUnknown* findMember(const char* name) = 0;
    virtual int32_t childCount() = 0;
    // Borrowed; null when index is outside 0 .. childCount() - 1.
    virtual IHostObject* childAt(int32_t index) = 0;
};

// The meter of a channel: one pair of parameters per side. The primary
// parameter follows the peak level, the secondary one the average level;
// both show dB texts ("-12.5", "-oo" for silence).
class IHostMeter : public FUnknown {
public:
    static constexpr TuidBytes iid =
        makeTuid(0x7A3C0203, 0x5E21, 0x4C9A, 0xB1, 0x7F, 0x3D, 0x02, 0x88, 0x6E, 0x14, 0x23);

    // Number of sides: 1 for a mono channel, 2 for a stereo one.
    virtual int32_t meterCount() = 0;
    // Borrowed; null when side is outside 0 .. meterCount() - 1.
    virtual IHostParameter* primaryMeter(int32_t side) = 0;
    virtual IHostParameter* secondaryMeter(int32_t side) = 0;
};

} // namespace Quillet
