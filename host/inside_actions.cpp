// The names of the calls and actions of a host that acts inside the module's
// calls, the "CALL=ACTION" reader and the plan of which rule has acted.
#include "host/inside_actions.h"

namespace Quillet {
namespace {

// A value without a row gives "?" and not null, so callers can join the result to a string
// unchecked.
template <class Value>
const char* nameOf(const std::vector<NamedValue<Value>>& table, Value value) {
    for (const NamedValue<Value>& entry : table)
        if (entry.value == value)
            return entry.name;
    return "?";
}

// Matches the whole name, case included, and leaves *value untouched when no row fits.
template <class Value>
bool valueOf(const std::vector<NamedValue<Value>>& table, const std::string& name, Value* value) {
    for (const NamedValue<Value>& entry : table) {
        if (name == entry.name) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

template <class Value>
std::string listOf(const std::vector<NamedValue<Value>>& table) {
    std::string text;
    for (const NamedValue<Value>& entry : table)
        text += (text.empty() ? "" : ", ") + std::string(entry.name);
    return text;
}

} // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid.
// Printing, parsing and the usage list all read this table: a new HostCall needs a row here, or it
// prints as "?" and cannot be parsed.
const std::vector<NamedValue<HostCall>>& hostCallNames() {
    static const std::vector<NamedValue<HostCall>> table{
        {"command", HostCall::Command}, {"locate", HostCall::Locate},        {"rename", HostCall::Rename},
        {"colour", HostCall::Colour},   {"add-marker", HostCall::AddMarker}, {"commit", HostCall::Commit},
    };
    return table;
}

const std::vector<NamedValue<InsideAction>>& insideActionNames() {
    static const std::vector<NamedValue<InsideAction>> table{
        {"idle", InsideAction::Idle},
        {"terminate", InsideAction::Terminate},
        {"release", InsideAction::Release},
        {"close-project", InsideAction::CloseProject},
        {"reopen-project", InsideAction::ReopenProject},
        {"reannounce-project", InsideAction::ReannounceProject},
    };
    return table;
}

const char* hostCallName(HostCall call) { return nameOf(hostCallNames(), call); }
const char* insideActionName(InsideAction action) { return nameOf(insideActionNames(), action); }
bool findHostCall(const std::string& name, HostCall* call) { return valueOf(hostCallNames(), name, call); }
bool findInsideAction(const std::string& name, InsideAction* action) {
    return valueOf(insideActionNames(), name, action);
}
std::string hostCallList() { return listOf(hostCallNames()); }
std::string insideActionList() { return listOf(insideActionNames()); }

// Splits at the first equals sign, without trimming blanks. "rename=idle" gives Rename and Idle;
// "rename=idle=x" is refused, because its action is read as "idle=x".
bool parseInsideRule(const std::string& text, InsideRule* rule, std::string* error) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        *error = "expected CALL=ACTION, got \"" + text + "\"";
        return false;
    }
    const std::string call = text.substr(0, equals);
    const std::string action = text.substr(equals + 1);
    // Both halves are read into a local rule, so a bad action after a good call leaves the
    // caller's *rule as it was.
    InsideRule read{};
    if (!findHostCall(call, &read.call)) {
        *error = "no call \"" + call + "\" (one of " + hostCallList() + ")";
        return false;
    }
    if (!findInsideAction(action, &read.action)) {
        *error = "no action \"" + action + "\" (one of " + insideActionList() + ")";
        return false;
    }
    *rule = read;
    return true;
}

// The inverse of parseInsideRule for values that are in the tables.
std::string insideRuleText(const InsideRule& rule) {
    return std::string(hostCallName(rule.call)) + "=" + insideActionName(rule.action);
}

// The size is taken from rules_, as the parameter has been moved from by then. This relies on
// rules_ being declared before done_.
InsidePlan::InsidePlan(std::vector<InsideRule> rules) : rules_(std::move(rules)), done_(rules_.size(), false) {}

// The two vectors run in parallel, one flag for each rule at the same index, so they must grow
// together.
void InsidePlan::add(const InsideRule& rule) {
    rules_.push_back(rule);
    done_.push_back(false);
}

// Rules are flagged, not removed, so rules() still lists them afterwards. With rename=idle and
// rename=release, the first take for Rename answers both actions and the second an empty list.
std::vector<InsideAction> InsidePlan::take(HostCall call) {
    std::vector<InsideAction> actions;
    for (size_t i = 0; i < rules_.size(); ++i) {
        if (done_[i] || rules_[i].call != call)
            continue;
        done_[i] = true;
        actions.push_back(rules_[i].action);
    }
    return actions;
}

size_t InsidePlan::pending() const {
    size_t n = 0;
    for (bool done : done_)
        n += done ? 0 : 1;
    return n;
}

} // namespace Quillet
