// Which frames ask for which followed command, found from the catalogue and
// the command table, and the split of the commands run among the instances.
#include "fuzz/host_calls/key_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "host/host_text.h"
#include "protocol/frame_format.h"
#include "protocol/host_command_table.h"
#include "protocol/message_catalogue.h"

namespace Quillet::FuzzChecks {
namespace {

constexpr CommandId kNoCommand = std::numeric_limits<CommandId>::max();

struct Followed {
    // The effect line of each followed command, by number.
    std::vector<std::string> lines;
    // The command of the KeyPress of each control and of MeterReset.
    std::array<CommandId, kControlCount> press{};
    CommandId meterReset = kNoCommand;
    // The effect lines of the held keys' commands.
    std::vector<std::string> held;
};

// A press that runs its command once and whose command nothing else runs.
bool runsOnce(const ControlCommand& row) {
    switch (row.press) {
    case KeyPressRule::Run:
    case KeyPressRule::RunWithLamp:
    case KeyPressRule::RunWhileRecording:
    case KeyPressRule::LockOn:
        return row.release != KeyReleaseRule::Run;
    case KeyPressRule::RunWhileOff:
    case KeyPressRule::LocateAndHold:
        break;
    }
    return false;
}

std::string effectLineOf(const CommandName& command) {
    return "host: command " + quoted(command.category) + " " + quoted(command.command);
}

CommandId numberOf(Followed& followed, const CommandName& command) {
    const std::string line = effectLineOf(command);
    const auto it = std::find(followed.lines.begin(), followed.lines.end(), line);
    if (it != followed.lines.end())
        return static_cast<CommandId>(it - followed.lines.begin());
    followed.lines.push_back(line);
    return static_cast<CommandId>(followed.lines.size() - 1);
}

const Followed& followed() {
    static const Followed table = [] {
        Followed t;
        t.press.fill(kNoCommand);
        for (const ControlCommand& row : kControlCommands) {
            if (runsOnce(row))
                t.press[static_cast<size_t>(row.control)] = numberOf(t, row.command);
            if (row.press == KeyPressRule::LocateAndHold)
                t.held.push_back(effectLineOf(row.command));
        }
        t.meterReset = numberOf(t, kMeterResetCommand);
        return t;
    }();
    return table;
}

// The followed command of the frame whose header starts at frame, which has
// at least kHeaderLength bytes.
CommandId commandOfFrame(const uint8_t* frame) {
    if (frame[1] != kManufacturerId || (frame[2] != kChangeOutgoing && frame[2] != kChangeAlternative) ||
        frame[3] != kModelGroupId || frame[4] != kModelId)
        return kNoCommand;
    const KeyEntry* entry = findKey(frameKey(frame));
    if (entry == nullptr)
        return kNoCommand;
    if (entry->message == Message::KeyPress && isValidControl(entry->control))
        return followed().press[static_cast<size_t>(entry->control)];
    if (entry->message == Message::MeterReset)
        return followed().meterReset;
    return kNoCommand;
}

} // namespace

bool isCommandLine(const std::string& effectLine) {
    static const std::string kPrefix = "host: command ";
    return effectLine.compare(0, kPrefix.size(), kPrefix) == 0;
}

bool followedCommand(const std::string& effectLine, CommandId* id) {
    const std::vector<std::string>& lines = followed().lines;
    const auto it = std::find(lines.begin(), lines.end(), effectLine);
    if (it == lines.end())
        return false;
    *id = static_cast<CommandId>(it - lines.begin());
    return true;
}

bool heldKeyCommand(const std::string& effectLine) {
    const std::vector<std::string>& held = followed().held;
    return std::find(held.begin(), held.end(), effectLine) != held.end();
}

std::vector<CommandId> commandsAskedFor(const uint8_t* stream, size_t length) {
    std::vector<CommandId> asked;
    for (size_t at = 0; at + kHeaderLength <= length; ++at) {
        const void* start = std::memchr(stream + at, kFrameStart, length - at);
        if (start == nullptr)
            break;
        at = static_cast<size_t>(static_cast<const uint8_t*>(start) - stream);
        if (at + kHeaderLength > length)
            break;
        const CommandId command = commandOfFrame(stream + at);
        if (command != kNoCommand)
            asked.push_back(command);
    }
    return asked;
}

bool fitsInstances(const std::vector<CommandId>& ran, const std::vector<CommandId>& asked, int instances) {
    // next[c][p]: the first position q >= p of asked that holds c, plus one
    // (the position after taking it); 0 when there is none.
    const size_t commands = followed().lines.size();
    const size_t positions = asked.size() + 1;
    std::vector<uint32_t> next(commands * positions, 0);
    for (size_t p = asked.size(); p-- > 0;) {
        for (size_t c = 0; c < commands; ++c)
            next[c * positions + p] = next[c * positions + p + 1];
        next[asked[p] * positions + p] = static_cast<uint32_t>(p + 1);
    }
    const auto after = [&](CommandId c, uint32_t p) { return c < commands ? next[c * positions + p] : 0u; };

    if (instances <= 1) {
        // One sequence: taking the earliest match is never worse.
        uint32_t p = 0;
        for (CommandId c : ran) {
            p = after(c, p);
            if (p == 0)
                return false;
        }
        return true;
    }
    // Two sequences: the positions reached by both, as pairs (lower first)
    // none of which is behind another in both.
    std::vector<std::pair<uint32_t, uint32_t>> states{{0, 0}};
    std::vector<std::pair<uint32_t, uint32_t>> grown;
    for (CommandId c : ran) {
        grown.clear();
        for (const auto& [a, b] : states) {
            if (const uint32_t p = after(c, a))
                grown.emplace_back(std::min(p, b), std::max(p, b));
            if (const uint32_t p = after(c, b))
                grown.emplace_back(std::min(a, p), std::max(a, p));
        }
        if (grown.empty())
            return false;
        std::sort(grown.begin(), grown.end());
        states.clear();
        for (const auto& state : grown)
            if (states.empty() || state.second < states.back().second)
                states.push_back(state);
    }
    return true;
}

} // namespace Quillet::FuzzChecks
