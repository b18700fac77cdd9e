// Child processes with pipes to their standard input and output, and what a
// program needs to know about its own standard streams. Used by the tools
// and tests that run a program (the simulated host) beside themselves.
#pragma once
#include <cstdint>
#include <span>

namespace Quillet::platform {

struct ChildProcess;

constexpr int32_t kProcessTimedOut = -1; // processRead: nothing came in time
constexpr int32_t kProcessFailed = -2;   // processRead: the pipe failed

// Starts argv[0] with the arguments argv[1..] (argv ends with null). A name
// without a path separator is searched for in PATH. environment (may be
// null) lists "NAME=VALUE" entries, ending with null, that are added to the
// caller's environment or replace the entries of the same name. The child's
// standard input and output are pipes to the caller; with mergeErrors its
// standard error goes into the same pipe, otherwise it is the caller's. On
// Linux the child leads a process group of its own, so processKill reaches
// what it starts. Returns null when the program cannot be started.
ChildProcess* processStart(const char* const* argv, const char* const* environment, bool mergeErrors);

// The pipes carry the programs' text, so their bytes are chars.

// Writes all of data to the child's standard input; returns its length, or
// -1 when the pipe is closed or broken (the child has gone) or data holds
// more than 0x7FFFFFFF bytes. Never raises a signal.
int32_t processWrite(ChildProcess* child, std::span<const char> data);

// Closes the child's standard input, so that it reads end of file. False
// when it was closed already or child is null.
bool processCloseInput(ChildProcess* child);

// Reads what the child wrote to its output, waiting at most timeoutMs:
// the number of bytes read (1 to the buffer's size, at most 0x7FFFFFFF), 0
// at the end of its output (it and every process that shares the pipe have
// closed it), kProcessTimedOut, or kProcessFailed for a null child or an
// empty buffer.
int32_t processRead(ChildProcess* child, std::span<char> buffer, uint32_t timeoutMs);

// Waits at most timeoutMs for the child to end. True with its exit status in
// *exitCode (may be null); on Linux a child ended by a signal gives 128 plus
// the signal number. False while it still runs after the time.
bool processWait(ChildProcess* child, uint32_t timeoutMs, int32_t* exitCode);

// Ends the child at once (and on Linux its whole process group). False when
// it had ended already or child is null.
bool processKill(ChildProcess* child);

// The child's process identifier; 0 for null.
uint32_t processId(const ChildProcess* child);

// Kills the child if it still runs, waits for it, closes the pipes and
// frees the record. Null does nothing.
void processRelease(ChildProcess* child);

// Whether the calling program's standard input / output is an interactive
// terminal (a console window on Windows).
bool standardInputIsTerminal();
bool standardOutputIsTerminal();

} // namespace Quillet::platform
