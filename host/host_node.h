// A node of the host's object trees: named members (parameters, meters,
// other objects) and ordered children. Members and children are held with
// one reference each.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include "host/host_core.h"
#include "module/interfaces/host_objects.h"

namespace Quillet {

class HostNode : public HostObject<IHostObject> {
public:
    HostNode(HostCore& core, std::string name, std::u16string title);
    ~HostNode() override;

    const char* objectName() override { return name_.c_str(); }
    const char16_t* objectTitle() override { return title_.c_str(); }
    FUnknown* findMember(const char* name) override;
    int32_t childCount() override { return static_cast<int32_t>(children_.size()); }
    IHostObject* childAt(int32_t index) override;

    // Adds or replaces a member; the node takes its own reference.
    void setMember(const std::string& name, HostUnknown* member);
    HostUnknown* member(const std::string& name) const;
    // The node takes its own reference.
    void addChild(HostNode* child);
    const std::vector<HostNode*>& children() const { return children_; }
    // Drops every child (and their sub-trees, unless referenced elsewhere).
    void clearChildren();

    HostCore& core() const { return *core_; }

private:
    HostCore* core_;
    std::string name_;
    std::u16string title_;
    std::vector<std::pair<std::string, HostUnknown*>> members_;
    std::vector<HostNode*> children_;
};

} // namespace Quillet
