// The port of the console listener.
#pragma once
#include <cstdint>

namespace Quillet {

constexpr uint16_t kConsolePort = 49344;

// KX_CONSOLE_PORT when it holds a decimal port number 0 to 65535 (0 lets the
// system choose a free port), otherwise kConsolePort; a value that is set
// but is no port number prints a trace line saying so. Read on every call,
// so that a start after a change of the environment sees it.
uint16_t consolePortFromEnvironment();

} // namespace Quillet
