// Sets or clears KX_CONSOLE_PORT for the service under test, so that test
// programs running side by side each listen on a port of their own.
#pragma once
#include <cstdlib>

namespace Quillet::testing_support {

// value null removes the variable.
inline void setConsolePortVariable(const char* value) {
#if defined(_WIN32)
    _putenv_s("KX_CONSOLE_PORT", value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv("KX_CONSOLE_PORT", value, 1);
    } else {
        unsetenv("KX_CONSOLE_PORT");
    }
#endif
}

} // namespace Quillet::testing_support
