// What every part of the simulated host shares: the live-object set, the
// dependents table and the effect log.
#pragma once
#include <memory>
#include "host/dependents.h"
#include "host/effect_log.h"
#include "host/host_object.h"

namespace Quillet {

struct HostCore {
    std::shared_ptr<LiveObjects> live = std::make_shared<LiveObjects>();
    DependentRegistry dependents;
    EffectLog effects;
};

} // namespace Quillet
