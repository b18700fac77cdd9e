// The host commands that console frames ask for, one per frame, and the
// check that each extension instance ran each of them at most once and in
// the order of their frames.
//
// Only the commands that exactly one frame runs are followed: the keys whose
// press runs its command once, and the meter reset. A held locate key
// repeats its command, and the winds run theirs again on the release and
// when the console's link ends, so those are left out; a held key's
// command must not come while no console is linked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Quillet::FuzzChecks {

// The followed commands, each a small number.
using CommandId = uint8_t;

// Whether the effect line is one of a command ("host: command ..."); the
// quick test before the others.
bool isCommandLine(const std::string& effectLine);

// The number of the effect line ("host: command "Transport" "Start"") of a
// followed command; false for any other line.
bool followedCommand(const std::string& effectLine, CommandId* id);

// Whether the effect line is the command of a key that repeats while it is
// held (the locate keys).
bool heldKeyCommand(const std::string& effectLine);

// The followed commands that the frames of the console's byte stream ask
// for, in stream order. A frame is taken wherever a frame header and a key
// stand in the bytes, whatever comes before it, so the list holds every
// frame the extension may see (and perhaps some it cannot).
std::vector<CommandId> commandsAskedFor(const uint8_t* stream, size_t length);

// Whether ran, the followed commands in the order the host ran them, splits
// into at most instances sequences (1 or 2) each of which asked holds in
// order: every instance ran each frame's command at most once and in order.
bool fitsInstances(const std::vector<CommandId>& ran, const std::vector<CommandId>& asked, int instances);

} // namespace Quillet::FuzzChecks
