// The host's recording service: the current take, the total recorded, the
// disk time left and the record lock, as the four parameters of the
// service object.
#pragma once
#include <cstdint>
#include "host/host_node.h"
#include "host/host_parameter.h"
#include "module/interfaces/host_services.h"

namespace Quillet {

// The service object: IRecordingService, and IHostObject for its parameters.
class RecordingServiceObject : public HostNode, public IRecordingService {
public:
    explicit RecordingServiceObject(HostCore& core);

    tresult queryInterface(const uint8_t* interfaceId, void** object) override { return query(interfaceId, object); }
    uint32_t addRef() override { return retain(); }
    uint32_t release() override { return drop(); }
    void* interfacePart(const uint8_t* interfaceId) override;

    bool isRecording() override { return recording_; }
    void setRecording(bool on) { recording_ = on; }

private:
    bool recording_ = false;
};

class Recording {
public:
    // capacitySeconds: the disk time of an empty disk.
    Recording(HostCore& core, int64_t capacitySeconds);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    RecordingServiceObject* object() const { return object_; }
    HostParameter* remaining() const { return remaining_; }
    HostParameter* take() const { return take_; }
    HostParameter* total() const { return total_; }
    HostParameter* locked() const { return locked_; }

    // A new take starts at 0; ending adds it to the total.
    void begin();
    void end();
    bool recording() const { return recording_; }
    // While recording: the take grows by milliseconds; texts change (and
    // notify) once per whole second.
    void advance(int64_t milliseconds);

    bool isLocked() const { return locked_->isOn(); }
    void setLocked(bool on) { locked_->setSwitch(on); }

private:
    void showTimes();

    RecordingServiceObject* object_;
    HostParameter* remaining_;
    HostParameter* take_;
    HostParameter* total_;
    HostParameter* locked_;
    int64_t capacityMs_;
    int64_t takeMs_ = 0;
    int64_t totalMs_ = 0;
    bool recording_ = false;
};

// "h:mm:ss" of whole seconds.
std::u16string recordTimeText(int64_t seconds);

} // namespace Quillet
