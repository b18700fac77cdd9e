// The host's service objects and the locator that hands them out.
#pragma once
#include <functional>
#include <vector>
#include "host/host_object.h"
#include "module/interfaces/host_interfaces.h"

namespace Quillet {

class SimulatedHost;

// The context given to initialize: IHostServiceLocator, and IHostIdentity.
class HostLocator : public HostObject<IHostServiceLocator, IHostIdentity> {
public:
    explicit HostLocator(SimulatedHost& host);

    tresult lookupService(const uint8_t* serviceId, void** object) override;
    const char* productName() override;
    const char* productVersion() override;
    const char* productVendor() override;

private:
    SimulatedHost* host_;
};

class HostServiceSet {
public:
    explicit HostServiceSet(SimulatedHost& host);
    ~HostServiceSet();
    HostServiceSet(const HostServiceSet&) = delete;
    HostServiceSet& operator=(const HostServiceSet&) = delete;

    HostLocator* locator() const { return locator_.get(); }
    // The service for iid with one reference for the caller (a new object
    // for markers and time conversion), or empty when there is none.
    HostRef<HostUnknown> lookup(const uint8_t* iid) const;

private:
    struct Entry {
        const TuidBytes* iid;
        std::function<HostRef<HostUnknown>()> make;
    };
    SimulatedHost* host_;
    HostRef<HostLocator> locator_;
    std::vector<HostRef<HostUnknown>> singletons_;
    std::vector<Entry> entries_;
};

} // namespace Quillet
