// A channel's meter: per side a primary (peak) and a secondary (average)
// parameter that show dB texts as a mixer does ("-12.5", "-oo").
#pragma once
#include <vector>
#include "host/host_parameter.h"
#include "module/interfaces/host_objects.h"

namespace Quillet {

// The level that shows as "-oo" (silence), and its floatValue.
constexpr double kSilenceDb = -144.0;

class HostMeter : public HostObject<IHostMeter> {
public:
    HostMeter(HostCore& core, const std::string& channelName, int32_t sides);
    ~HostMeter() override;

    int32_t meterCount() override { return static_cast<int32_t>(primary_.size()); }
    IHostParameter* primaryMeter(int32_t side) override {
        return side >= 0 && side < meterCount() ? primary_[static_cast<size_t>(side)] : nullptr;
    }
    IHostParameter* secondaryMeter(int32_t side) override {
        return side >= 0 && side < meterCount() ? secondary_[static_cast<size_t>(side)] : nullptr;
    }

    // Sets one side; levels at or below kSilenceDb show "-oo". Each
    // parameter that changes notifies its dependents once.
    void setLevels(int32_t side, double peakDb, double averageDb);
    // Tells the dependents of every parameter that the host drops them.
    void goAway();

private:
    std::vector<HostParameter*> primary_;
    std::vector<HostParameter*> secondary_;
};

// The text a meter shows for a level: "-12.5", "0.0", "+3.5", "-oo".
std::u16string meterText(double db);

} // namespace Quillet
