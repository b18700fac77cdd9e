// The console port: KX_CONSOLE_PORT when it holds a port number, otherwise the
// default port, with a trace line for a value that is not one.
#include "service/console_port.h"

#include <cstdio>
#include <cstdlib>

#include "service/vcomplus.h"

namespace Quillet {

uint16_t consolePortFromEnvironment() {
    const char* text = std::getenv("KX_CONSOLE_PORT");
    if (text == nullptr || *text == '\0') {
        return kConsolePort;
    }
    uint32_t value = 0;
    bool valid = true;
    for (const char* c = text; *c != '\0' && valid; ++c) {
        valid = *c >= '0' && *c <= '9';
        value = value * 10 + static_cast<uint32_t>(*c - '0');
        // Checking after each digit keeps value from overflowing: it never gets past 655359, and
        // 65536 is rejected on its last digit.
        valid = valid && value <= 65535;
    }
    if (!valid) {
        char line[96];
        std::snprintf(line, sizeof line, "VComPlus_Qel::onIdle - KX_CONSOLE_PORT is not a port number, using %u\n",
                      static_cast<unsigned>(kConsolePort));
        serviceTrace(line);
        return kConsolePort;
    }
    return static_cast<uint16_t>(value);
}

} // namespace Quillet
