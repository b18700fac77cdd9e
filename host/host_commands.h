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
    void (*run)(SimulatedHost& host);
};

// Every command the host knows.
const std::vector<HostCommand>& hostCommands();
// The command, or null.
const HostCommand* findHostCommand(const std::string& category, const std::string& name);

} // namespace Quillet
