// The extension's side of the console connection: received bytes, new
// connections and outgoing frames.
#include "base/guarded_call.h"
#include "base/host_lookup.h"
#include "base/keep_alive.h"
#include "extension/kx_qel.h"
#include "protocol/module_hooks.h"

namespace Quillet {

// The extension acts on the console messages that the message list says it
// acts on, and only on those.
static_assert(replacesTheHooksItActsOn<KX_Qel>());

namespace {

// Hands the splitter's output to the extension's own operations.
class SplitTarget final : public FrameSplitter::Sink {
public:
    explicit SplitTarget(KX_Qel& extension) : extension_(extension) {}
    // A frame whose handling fails costs only that frame, not the rest of
    // the delivery.
    void onFrame(std::span<const uint8_t> frame) override {
        guardedCall([&] { extension_.onSystemExclusive(frame.data(), static_cast<uint32_t>(frame.size())); });
    }
    void onChannelMessage(uint8_t type, uint8_t channel, uint8_t first, uint8_t second) override {
        extension_.onChannelMessage(type, channel, first, second);
    }

private:
    KX_Qel& extension_;
};

constexpr uint8_t kConsoleConnection = 1;

} // namespace

void KX_Qel::onReceiveData(const uint8_t* data, uint32_t length, int32_t, uint8_t) {
    keptAliveCall(this, [&] {
        if (data == nullptr || length == 0)
            return;
        SplitTarget target(*this);
        splitter_.feed(data, length, target);
    });
}

void KX_Qel::onSystemExclusive(const uint8_t* data, uint32_t length) {
    // A host call of an earlier frame of the same delivery may have
    // terminated the extension: the frames after it are dropped.
    if (!mayCallHost())
        return;
    // The result matters only to callers that ask; a refused frame is
    // simply dropped.
    (void)handleMessage(data, length);
}

void KX_Qel::onChannelMessage(uint8_t, uint8_t, uint8_t, uint8_t) {}

void KX_Qel::onConnected(int32_t, uint8_t) {
    keptAliveCall(this, [this] { startNewLink(); });
}

void KX_Qel::onConnectionFailed(int32_t, uint8_t connection, uint8_t) {
    if (connection != kConsoleConnection)
        return;
    keptAliveCall(this, [this] { releaseConsoleHolds(); });
}

void KX_Qel::onDisconnected(int32_t, uint8_t connection) {
    if (connection != kConsoleConnection)
        return;
    keptAliveCall(this, [this] { releaseConsoleHolds(); });
}

void KX_Qel::startNewLink() {
    // Nothing the last console held outlives it, also when its end was
    // never seen.
    releaseConsoleHolds();
    // A partial frame of an earlier connection must not join the new
    // console's first frame, and the new console owes no confirmation of a
    // marker page the last one was sent: the full report sends the list
    // from its start at once instead of waiting out the confirmation time.
    splitter_.reset();
    markerState_.startNewLink();
    reportAllPending = true;
}

bool KX_Qel::transmit(const uint8_t* data, uint32_t length) {
    if (!watchdog_.connected() || data == nullptr || length == 0 || service == nullptr)
        return false;
    return send(data, length, kConsoleConnection);
}

} // namespace Quillet
