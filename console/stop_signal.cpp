// The Ctrl-C and SIGTERM handler: it only sets a flag that kx-console polls.
#include "console/stop_signal.h"

#include <atomic>
#include <csignal>

namespace Quillet::Console {

namespace {

std::atomic<bool> signalled{false};

extern "C" void onStopSignal(int) { signalled.store(true); }

} // namespace

void catchStopSignals() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

bool stopSignalled() { return signalled.load(); }

} // namespace Quillet::Console
