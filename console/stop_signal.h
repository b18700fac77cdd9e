// Ctrl-C and SIGTERM as a request to stop: kx-console ends what it does in
// order (closing the link, completing its captures) instead of dying with
// them half written.
#pragma once

namespace Quillet::Console {

// The status of a program ended by Ctrl-C, as terminal programs end (128 +
// SIGINT).
inline constexpr int kExitInterrupted = 130;

// Routes SIGINT and SIGTERM to the flag below.
void catchStopSignals();
// Whether one of them came.
bool stopSignalled();
// Whether the one that came was SIGINT (Ctrl-C).
bool interruptSignalled();

} // namespace Quillet::Console
