// Ctrl-C and SIGTERM as a request to stop: kx-console ends what it does in
// order (closing the link, completing its captures) instead of dying with
// them half written.
#pragma once

namespace Quillet::Console {

// Routes SIGINT and SIGTERM to the flag below.
void catchStopSignals();
// Whether one of them came.
bool stopSignalled();

} // namespace Quillet::Console
