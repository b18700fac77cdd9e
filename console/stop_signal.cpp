// The Ctrl-C and SIGTERM handler: it only notes the signal, which kx-console
// polls.
#include "console/stop_signal.h"

#include <atomic>
#include <csignal>

namespace Quillet::Console {

namespace {

std::atomic<int> signalled{0};

extern "C" void onStopSignal(int number) { signalled.store(number); }

} // namespace

void catchStopSignals() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

bool stopSignalled() { return signalled.load() != 0; }

bool interruptSignalled() { return signalled.load() == SIGINT; }

} // namespace Quillet::Console
