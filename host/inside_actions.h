// A host that acts from inside the module's own calls: the calls it can act
// in, the actions it can take there, and the plan that says which action
// goes with which call. Tables of names serve the command line, the manual
// page and any program that drives the host (a fuzz target, a test).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace Quillet {

// A call the module makes on the host, inside which the host may act.
enum class HostCall {
    Command,   // ICommandService::executeCommand
    Locate,    // IPositionService::locateToMarker / locateToTime
    Rename,    // setElementName of a track, marker or the project
    Colour,    // IHostTrack::setTrackColour
    AddMarker, // IEditService::addMarker
    Commit,    // IEditService::commitEdits
};

// What the host does inside such a call before it lets the call return.
enum class InsideAction {
    Idle,              // runs the idle loop once more
    Terminate,         // terminates the extension
    Release,           // drops the host's reference to the extension, as at shut-down
    CloseProject,      // closes the open project
    ReopenProject,     // closes the project and opens a new one
    ReannounceProject, // announces the open project again
};

template <class Value>
struct NamedValue {
    const char* name;
    Value value;
};

// Every call and every action with its name, in the order above.
const std::vector<NamedValue<HostCall>>& hostCallNames();
const std::vector<NamedValue<InsideAction>>& insideActionNames();
// The name of a call or action ("add-marker", "reopen-project").
const char* hostCallName(HostCall call);
const char* insideActionName(InsideAction action);
// The value of a name; false for a name that is not in the table.
bool findHostCall(const std::string& name, HostCall* call);
bool findInsideAction(const std::string& name, InsideAction* action);
// "command, locate, ..." of every name, for usage texts.
std::string hostCallList();
std::string insideActionList();

// One action inside the first call of a kind.
struct InsideRule {
    HostCall call;
    InsideAction action;
};

// Reads "CALL=ACTION". False with a reason in *error (which names the
// accepted words) when the text is not of that form.
bool parseInsideRule(const std::string& text, InsideRule* rule, std::string* error);
// "CALL=ACTION" of a rule.
std::string insideRuleText(const InsideRule& rule);

// The rules of a run: each acts once, inside the first call of its kind.
class InsidePlan {
public:
    InsidePlan() = default;
    explicit InsidePlan(std::vector<InsideRule> rules);

    void add(const InsideRule& rule);
    bool empty() const { return rules_.empty(); }
    const std::vector<InsideRule>& rules() const { return rules_; }
    // The actions of every rule for call that has not acted yet, in the
    // order the rules were added; they count as done from now on, so a
    // call made again from inside an action gets none of them.
    std::vector<InsideAction> take(HostCall call);
    // Rules that have not acted yet.
    size_t pending() const;

private:
    std::vector<InsideRule> rules_;
    std::vector<bool> done_;
};

} // namespace Quillet
