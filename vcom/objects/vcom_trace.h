// The socket objects' trace: diagnostic lines such as an accepted or a
// rejected connection. Nothing is printed unless a hook is installed, so in
// the module the lines are discarded; tests install a hook to watch them.
#pragma once

namespace Quillet::VCOM {

// Receives one finished line (with its line end). Called on the thread that
// traces, which for the socket objects is the owner's (main) thread.
using VComTraceHook = void (*)(const char* line);

// Installs hook (null: discard again). Not synchronised: set it while no
// socket object is processing events.
void setVComTraceHook(VComTraceHook hook);

// Formats a line like printf and hands it to the hook; lines longer than
// 255 characters are cut. Does nothing without a hook.
void vcomTrace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace Quillet::VCOM
