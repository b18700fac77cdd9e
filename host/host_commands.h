// The host's own commands by (category, name), as its menus run them and
// as ICommandService::executeCommand runs them for a module.
#pragma once
#include <string>
#include <vector>

namespace Quillet {

class SimulatedHost;

struct HostCommand {
    const char* category;
    const char* name;
    // Runs the command; false when the host refused it (see refusal).
    bool (*run)(SimulatedHost& host);
    // Why the host would refuse the command now ("recording is locked"),
    // or null when it runs; null for a command never refused.
    const char* (*refusal)(SimulatedHost& host);
};

// Every command the host knows.
const std::vector<HostCommand>& hostCommands();
// The command, or null.
const HostCommand* findHostCommand(const std::string& category, const std::string& name);
// Why the command would be refused now, or null.
const char* hostCommandRefusal(const HostCommand& command, SimulatedHost& host);

} // namespace Quillet
