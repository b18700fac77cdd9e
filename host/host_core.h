// What every part of the simulated host shares: the live-object set, the
// dependents table, the effect log and the hook for acting inside calls.
#pragma once
#include <functional>
#include <memory>
#include "host/dependents.h"
#include "host/effect_log.h"
#include "host/host_object.h"
#include "host/inside_actions.h"

namespace Quillet {

struct HostCore {
    std::shared_ptr<LiveObjects> live = std::make_shared<LiveObjects>();
    DependentRegistry dependents;
    EffectLog effects;
    // What the host does inside a call of the module that it may act in;
    // empty: nothing.
    std::function<void(HostCall call)> insideCall;

    // Called by the host's objects inside each such call, after its effect
    // line and before it returns. The action may close the project or let
    // the calling module go: the caller touches nothing of its own after
    // this unless it holds a reference.
    void madeCall(HostCall call) const {
        if (insideCall)
            insideCall(call);
    }
};

} // namespace Quillet
