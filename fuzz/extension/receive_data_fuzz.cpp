// libFuzzer target: arbitrary bytes, cut into arbitrary deliveries, fed to
// onReceiveData of an extension bound to the simulated host. The first two
// input bytes seed the cuts; the rest is the stream.
//
// After every input the stream is closed with an end byte and a hello (cut
// the same way): the hello must always arrive, whatever came before it.
//
// Building the host and the extension costs more than most inputs, so one
// pair serves 2048 inputs (the project is reopened every eight); then the
// host shuts down -- terminate, release, unload -- and must find nothing
// left registered and no object alive. After every eighth shut-down a leak
// check follows: with everything released, any block no longer reachable
// was lost by the host or the extension. (libFuzzer's own check after each
// input cannot tell a leak from the state such a long-lived pair keeps, so
// the fuzz runs switch it off with -detect_leaks=0.) Run on input files, as
// when a crash is reproduced, every input gets a host of its own and its own
// leak check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <sanitizer/lsan_interface.h>

#include "extension/kx_qel.h"
#include "fuzz/common/delivery_cuts.h"
#include "fuzz/common/fuzz_require.h"
#include "host/simulated_host.h"
#include "module/interfaces/module_classes.h"

namespace {

using namespace Quillet;
using namespace Quillet::FuzzChecks;

constexpr uint32_t kFuzzingInputsPerHost = 2048;
// The leak check scans the whole heap, libFuzzer's own tables included, so
// it follows only every eighth shut-down; a lost block stays lost until then.
constexpr uint32_t kFuzzingHostsPerLeakCheck = 8;
uint32_t inputsPerHost = kFuzzingInputsPerHost;
uint32_t hostsPerLeakCheck = kFuzzingHostsPerLeakCheck;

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
        require(host->addComponent(made, "Halvorn KX Extension") == kResultOk);
        host->start();
        host->mixer().setChannelCount(8);
    }

    // Shuts the host down; true when the extension left nothing behind.
    bool shutDownClean() {
        host->shutdown();
        extension = nullptr;
        return host->leftovers().empty() && host->liveObjects() == 0;
    }
};

std::unique_ptr<Harness>& harness() {
    static std::unique_ptr<Harness> instance;
    return instance;
}

// Everything the host and the extension made must be gone now.
void requireNoLeak() { require(__lsan_do_recoverable_leak_check() == 0); }

const uint8_t kCloseAndHello[] = {0xF7, 0xF0, 0x7D, 0x10, 0x52, 0x26, 0x00, 0x00, 0x00, 0xF7};

} // namespace

// Input files on the command line (rather than corpus directories) mean a
// run that reproduces: one host per input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] != '-' && std::strchr(arg, '=') == nullptr && std::filesystem::is_regular_file(arg))
            inputsPerHost = hostsPerLeakCheck = 1;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<Harness>& slot = harness();
    if (!slot)
        slot = std::make_unique<Harness>();
    Harness& h = *slot;
    DeliveryCuts cuts(size >= 2 ? static_cast<uint32_t>(data[0] | (data[1] << 8)) : 1u);
    const uint8_t* stream = size >= 2 ? data + 2 : data;
    const size_t length = size >= 2 ? size - 2 : size;
    auto deliver = [&](const uint8_t* piece, size_t n) {
        h.extension->onReceiveData(piece, static_cast<uint32_t>(n), 0, 1);
    };
    cuts.feed(stream, length, deliver);

    // An idle pass that moves no time answers any hello of the input, so
    // the one below must set the flag again.
    h.host->idleOnce();
    cuts.feed(kCloseAndHello, sizeof kCloseAndHello, deliver);
    require(h.extension->watchdog().connected && h.extension->view().helloPending);

    // Carry out what the input asked for; keep the project and the host's
    // effect log small.
    h.host->advance(10);
    h.host->effects().clear();
    ++h.runs;
    if (h.runs % inputsPerHost == 0) {
        require(h.shutDownClean());
        slot.reset();
        static uint32_t hosts = 0;
        if (++hosts % hostsPerLeakCheck == 0)
            requireNoLeak();
    } else if (h.runs % 8 == 0) {
        h.host->closeProject(true);
        h.host->openProject();
    }
    return 0;
}
