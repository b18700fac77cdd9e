// Threads, sleeping and the clock.
#pragma once
#include <cstdint>
#include "platform/sync.h"

namespace Quillet::platform {

using ThreadEntry = unsigned (*)(void* argument);

// Starts a thread running entry(argument). stackSize 0 takes the default;
// small sizes are raised to what the system needs (Windows rounds them up
// itself; Linux raises every request to 256 KiB, 1 MiB in sanitizer builds).
// Null for a null entry. Returns a waitable handle
// (signalled when the thread has ended) and stores the thread's identifier,
// or returns null when the system refuses.
WaitHandle threadStart(ThreadEntry entry, void* argument, uint32_t stackSize, uint32_t* threadId);

// Ends the calling thread with the exit code; its handle becomes signalled.
// Only for threads started by threadStart.
[[noreturn]] void threadEnd(unsigned exitCode);

// The exit code of a thread that has ended (returned from its entry or
// called threadEnd): true with *exitCode set. False while it runs, for a
// handle that is not a thread, or null exitCode.
bool threadExitCode(WaitHandle thread, unsigned* exitCode);

// Threads whose handle was closed while they still ran and that have not
// ended since. Such a thread may still run this module's code, so a module
// about to be unloaded wants to see 0 here.
uint32_t detachedThreadsRunning();

// The calling thread's identifier (never 0).
uint32_t currentThreadId();

void sleepMs(uint32_t milliseconds);

// Names the calling thread for the system's tools (at most 15 characters
// are kept): the thread's comm on Linux, its description on Windows where
// the system has one. Nothing else depends on it.
void threadNameCurrent(const char* name);

// Milliseconds from a fixed point, never going back.
uint64_t monotonicMs();

} // namespace Quillet::platform
