// The host's side of the rule that every edit a module applies to a project
// is committed: the effect lines of edits (renames, colours, added and moved
// markers) against the commits. An edit is owed its commit until a commit
// comes or its project closes: an extension terminated or released inside
// its step commits what it has applied before it lets go of the project. The watch hears the project's close
// as a project receiver of the host, registered before the module's
// components; the harness owns it and removes it before the host shuts
// down.
#pragma once
#include <string>

#include "module/interfaces/host_interfaces.h"

namespace Quillet::FuzzChecks {

class EditWatch final : public IProjectNotification {
public:
    // Takes note of one effect line.
    void see(const std::string& effectLine);
    // Whether an edit is still owed its commit; the last such edit's line.
    bool owed() const { return !owedLine_.empty(); }
    const std::string& owedLine() const { return owedLine_; }
    // Forgets what was owed.
    void clear() { owedLine_.clear(); }

    // IProjectNotification: a closed project owes nothing.
    void projectOpened(IHostProject*) override {}
    void projectClosed(IHostProject*) override { clear(); }
    void projectActivated(IHostProject*) override {}
    void projectDeactivated(IHostProject*) override {}
    // Not reference-counted: the harness owns the watch.
    tresult queryInterface(const uint8_t* interfaceId, void** object) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }

private:
    std::string owedLine_;
};

} // namespace Quillet::FuzzChecks
