// The socket objects' trace: formats a line and hands it to the installed hook, if any.
#include "vcom/objects/vcom_trace.h"

#include <cstdarg>
#include <cstdio>

namespace Quillet::VCOM {
namespace {
VComTraceHook gTraceHook = nullptr;
}

void setVComTraceHook(VComTraceHook hook) { gTraceHook = hook; }

void vcomTrace(const char* format, ...) {
    VComTraceHook hook = gTraceHook;
    if (hook == nullptr || format == nullptr) {
        return;
    }
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    // A negative result means a formatting error and drops the line; a line that was cut is still
    // delivered, without its line end.
    const int written = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (written < 0) {
        return;
    }
    hook(line);
}

} // namespace Quillet::VCOM
