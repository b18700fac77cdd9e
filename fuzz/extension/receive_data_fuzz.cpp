// libFuzzer target: arbitrary bytes, cut into arbitrary deliveries, fed to
// onReceiveData of an extension bound to the simulated host. The first two
// input bytes seed the cuts; the rest is the stream.
//
// After every input the stream is closed with an end byte and a hello (cut
// the same way): the hello must always arrive, whatever came before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "extension/kx_qel.h"
#include "host/simulated_host.h"
#include "module/module_classes.h"

namespace {

using namespace Quillet;

struct Harness {
    std::unique_ptr<SimulatedHost> host;
    KX_Qel* extension = nullptr;
    uint32_t runs = 0;

    Harness() {
        HostOptions options;
        options.manualClock = true;
        options.animateMeters = false;
        options.project.markers = 4;
        options.project.audioTracks = 4;
        options.channels = 8;
        host = std::make_unique<SimulatedHost>(options);
        FUnknown* made = createExtensionInstance(nullptr);
        extension = static_cast<KX_Qel*>(static_cast<IPluginBase*>(made));
        if (host->addComponent(made, "Halvorn KX Extension") != kResultOk)
            std::abort();
        host->start();
        host->mixer().setChannelCount(8);
    }
};

Harness& harness() {
    static Harness* instance = new Harness;
    return *instance;
}

// A small generator for the cut lengths (1..32 bytes).
struct Cuts {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return 1 + (state >> 16) % 32;
    }
};

void feed(KX_Qel& extension, const uint8_t* data, size_t size, Cuts& cuts) {
    size_t at = 0;
    while (at < size) {
        const size_t piece = std::min<size_t>(size - at, cuts.next());
        extension.onReceiveData(data + at, static_cast<uint32_t>(piece), 0, 1);
        at += piece;
    }
}

const uint8_t kCloseAndHello[] = {0xF7, 0xF0, 0x7D, 0x10, 0x52, 0x26, 0x00, 0x00, 0x00, 0xF7};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = harness();
    Cuts cuts{size >= 2 ? static_cast<uint32_t>(data[0] | (data[1] << 8)) : 1u};
    const uint8_t* stream = size >= 2 ? data + 2 : data;
    const size_t length = size >= 2 ? size - 2 : size;
    feed(*h.extension, stream, length, cuts);

    h.extension->connected = false;
    h.extension->helloPending = false;
    feed(*h.extension, kCloseAndHello, sizeof kCloseAndHello, cuts);
    if (!h.extension->connected || !h.extension->helloPending)
        __builtin_trap();

    // Carry out what the input asked for; keep the project and the host's
    // effect log small.
    h.host->advance(10);
    h.host->effects().clear();
    if (++h.runs % 8 == 0) {
        h.host->closeProject(true);
        h.host->openProject();
    }
    return 0;
}
